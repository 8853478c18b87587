// ocp1-decode: reads one OCP.1 message a line as hex on stdin and prints one
// result a line: the decoded PDU or the decode error. Blank lines and lines
// starting with '#' are skipped.
#include "ocp1_decoder.h"

#include <QTextStream>

int main()
{
    QTextStream in(stdin);
    QTextStream out(stdout);
    QString line;
    while (in.readLineInto(&line)) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        out << describeHexLine(trimmed) << Qt::endl;
    }
    return 0;
}
