// Writes the seed corpus into the folder given.
#include "websocket_fuzz_input.h"

#include <QFile>

#include <cstdio>

// Returns 2 on wrong usage and 1 at the first seed that fails to open or write. The folder must
// already exist, as QFile creates none.
int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const auto seeds = websocket_fuzz::seeds();
    for (qsizetype i = 0; i < seeds.size(); ++i) {
        // Padded to three digits: index 7 becomes seed_007.
        QFile f(QStringLiteral("%1/seed_%2").arg(QString::fromLocal8Bit(argv[1])).arg(i, 3, 10, QLatin1Char('0')));
        if (!f.open(QIODevice::WriteOnly) || f.write(seeds[i]) != seeds[i].size())
            return 1;
    }
    return 0;
}
