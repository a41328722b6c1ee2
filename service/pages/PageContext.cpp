/*
 * Hands out the sources' notes under a lock; the callback runs inside it and must not call
 * SetSourceNotes.
 */
#include "service/pages/PageContext.h"

TSourceNotes TPageContext::SourceNotes()
{
    const std::lock_guard<std::mutex> guard(notesLock_);
    return notes_ ? notes_() : TSourceNotes{};
}

void TPageContext::SetSourceNotes(std::function<TSourceNotes()> notes)
{
    const std::lock_guard<std::mutex> guard(notesLock_);
    notes_ = std::move(notes);
}
