#pragma once

#include <QLineEdit>

#include <functional>

// A one-line text field: 15-unit text, the hint in grey at 60 %, corner
// radius 4, a highlighted border while focused. Return calls the submit
// callback with the text. The field holds its own text (the controller).
class ClientTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit ClientTextField(QString hint, std::function<void(const QString &)> onSubmitted = {}, QWidget *parent = nullptr);

    void setOnSubmitted(std::function<void(const QString &)> onSubmitted) { m_onSubmitted = std::move(onSubmitted); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<void(const QString &)> m_onSubmitted;
};
