#pragma once

#include "support/AwaitSync.h"
#include "support/ScriptedTransport.h"
#include "api/APIError.h"
#include "api/TolvanAPI.h"

#include <QTest>

#include <memory>

// A client over a scripted transport at https://tolvan.test/api/.
struct ScriptedAPI {
    std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
    TolvanAPI api{QUrl(QStringLiteral("https://tolvan.test/api")), transport};
};

// The APIError a task failed with. When it threw nothing or something else, the test is
// marked failed and a placeholder error comes back (so a QCOMPARE on it fails as well).
template <typename T> APIError apiError(QCoro::Task<T> task)
{
    try {
        awaitSync<T>(std::move(task));
    } catch (const APIError &error) {
        return error;
    } catch (const std::exception &e) {
        const QString text = QStringLiteral("unexpected exception: %1").arg(e.what());
        QTest::qFail(qPrintable(text), __FILE__, __LINE__);
        return APIError::server(text);
    }
    QTest::qFail("expected an APIError, the task succeeded", __FILE__, __LINE__);
    return APIError::server(QStringLiteral("(no error)"));
}

inline QByteArray headerNames(const HTTPHeaders &headers)
{
    QByteArrayList names;
    for (const auto &header : headers)
        names.append(header.first);
    return names.join(',');
}

Q_DECLARE_METATYPE(APIError::Kind)
Q_DECLARE_METATYPE(std::optional<QString>)
