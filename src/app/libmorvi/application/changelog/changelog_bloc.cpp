#include "libmorvi/application/changelog/changelog_bloc.h"

QString ChangelogState::toString() const
{
    switch (m_kind) {
    case Kind::initial: return QStringLiteral("ChangelogInitial()");
    case Kind::loading: return QStringLiteral("ChangelogLoading()");
    case Kind::loaded: return QStringLiteral("ChangelogLoaded(%1 characters)").arg(m_text.size());
    }
    return {};
}

ChangelogBloc::ChangelogBloc()
    : ChangelogBloc([]() -> QCoro::Task<std::optional<QString>> { co_return co_await ChangelogRepository().readChangelog(); })
{
}

ChangelogBloc::ChangelogBloc(Reader reader) : Bloc(ChangelogState::initial(), morvi::EventPolicy::concurrent), m_reader(std::move(reader))
{
    on<ChangelogRead>([this](const ChangelogRead &, EmitterT &emit) -> QCoro::Task<> {
        if (state().isLoading())
            co_return;
        emit(ChangelogState::loading());
        // Only the reader's task is awaited; nothing of the holder is touched
        // after it but the emitter, which drops emits once it is closed.
        auto reader = m_reader;
        const std::optional<QString> text = co_await reader();
        emit(ChangelogState::loaded(text.value_or(QString())));
    });
    notifyCreate();
}

ChangelogBloc::~ChangelogBloc()
{
    close();
}
