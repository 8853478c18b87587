#pragma once

#include "async/broadcast.h"

#include <QWidget>

#include <functional>

class ChangelogBloc;
class ChangelogState;
class QStackedWidget;
class QTextBrowser;
class Spinner;

// The content of the changelog dialog: a header with the centred title
// "CHANGELOG.md" and a close button at its right end, and below it the
// changelog as Markdown in a scrolling view with the application's scroll
// bar, or a progress indicator until the text is loaded. Links are shown but
// not followed.
class ChangelogWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *closeButtonName = "changelog_close_button";
    static constexpr const char *textName = "changelog_text";
    static constexpr const char *spinnerName = "changelog_spinner";

    ChangelogWidget(ChangelogBloc &bloc, std::function<void()> onClose, QWidget *parent = nullptr);
    ~ChangelogWidget() override;

    bool isShowingText() const;
    QTextBrowser *textView() const { return m_text; }

private:
    void present(const ChangelogState &state);

    QStackedWidget *m_body;
    QTextBrowser *m_text;
    Spinner *m_spinner;
    morvi::Subscription m_subscription;
};
