/*
 * Builds the logo at a fixed size, which layouts cannot stretch; no parent is passed, so the
 * caller must place it.
 */
#include "feature/base/presentation/shell_logo.h"

#include "presentation_2/morvi_logo.h"

namespace ShellLogo {

QWidget *inlineLogo(QSize size)
{
    auto *logo = new MorviLogo(size.width(), size.height(), true);
    logo->setFixedSize(size);
    return logo;
}

QWidget *mark(int size)
{
    auto *logo = new MorviLogo(size, size, false);
    logo->setFixedSize(size, size);
    return logo;
}

}  // namespace ShellLogo
