#pragma once

#include "libmorvi/application/changelog/changelog_repository.h"
#include "state/bloc.h"

#include <functional>

class ChangelogEvent {
public:
    virtual ~ChangelogEvent() = default;
};

class ChangelogRead : public ChangelogEvent {
public:
    QString toString() const { return QStringLiteral("ChangelogRead()"); }
};

// ChangelogInitial, ChangelogLoading or ChangelogLoaded with the text.
class ChangelogState {
public:
    enum class Kind { initial, loading, loaded };

    static ChangelogState initial() { return ChangelogState(Kind::initial, {}); }
    static ChangelogState loading() { return ChangelogState(Kind::loading, {}); }
    static ChangelogState loaded(QString text) { return ChangelogState(Kind::loaded, std::move(text)); }

    Kind kind() const { return m_kind; }
    bool isLoaded() const { return m_kind == Kind::loaded; }
    bool isLoading() const { return m_kind == Kind::loading; }
    // The text of ChangelogLoaded.
    const QString &text() const { return m_text; }

    bool operator==(const ChangelogState &) const = default;
    QString toString() const;

private:
    ChangelogState(Kind kind, QString text) : m_kind(kind), m_text(std::move(text)) {}
    Kind m_kind;
    QString m_text;
};

// Reads the changelog once asked. A read while one is loading is ignored
// (concurrent handling, so that the second request sees the first's state).
// A reader that gives nothing ends in ChangelogLoaded with an empty text, so
// that whoever waits for the text stops waiting.
class ChangelogBloc : public morvi::Bloc<ChangelogEvent, ChangelogState> {
public:
    using Reader = std::function<QCoro::Task<std::optional<QString>>()>;

    ChangelogBloc();
    explicit ChangelogBloc(Reader reader);
    ~ChangelogBloc() override;

    void read() { add(ChangelogRead()); }

private:
    Reader m_reader;
};
