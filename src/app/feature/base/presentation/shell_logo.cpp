#include "feature/base/presentation/shell_logo.h"

#include <QWidget>

namespace ShellLogo {

QWidget *inlineLogo(QSize size)
{
    auto *w = new QWidget;
    w->setFixedSize(size);
    return w;
}

QWidget *mark(int size)
{
    auto *w = new QWidget;
    w->setFixedSize(size, size);
    return w;
}

}  // namespace ShellLogo
