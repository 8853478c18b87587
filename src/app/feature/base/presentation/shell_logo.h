#pragma once

#include <QSize>

class QWidget;

// The logo in its two forms, sized for the shell's places.
namespace ShellLogo {
QWidget *inlineLogo(QSize size);
QWidget *mark(int size);
}  // namespace ShellLogo
