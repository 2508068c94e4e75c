// Preview mode answers every request locally; the router keeps its memory in the store.

#include "preview/PreviewRouter.h"
#include "store/OploStore.h"

JSONValue OploStore::previewCall(const QString &path, const QString &method,
                                 const JSONValue::Object &body, const URLQuery &query)
{
    Q_UNUSED(query);
    PreviewState state{m_previewValues, m_previewCollections};
    const JSONValue reply = PreviewRouter::answer(*this, state, path, method, body);
    setPreviewValues(state.previewValues);
    setPreviewCollections(state.previewCollections);
    return reply;
}
