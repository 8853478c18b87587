#include "app_entry.h"

#include <QMainWindow>

const char *morviAppTitle() { return "MORVI Control"; }

void morviAppMain(QMainWindow *window)
{
    window->setWindowTitle(QString::fromUtf8(morviAppTitle()));
    window->show();
}
