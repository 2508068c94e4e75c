#pragma once

#include <QByteArray>

#include <exception>

// The content codings the transport asks for and reads itself ("gzip", "deflate"), so that a
// stream that is broken, cut short or followed by junk is refused rather than read as far as
// it goes.
namespace ContentCoding {

// A coded stream that does not end whole, or a coding the transport does not know.
class DamagedReply : public std::exception {
public:
    const char *what() const noexcept override { return "The coded body is damaged."; }
};

// The value of the request's Accept-Encoding header.
inline constexpr const char *accepted = "gzip, deflate";

// `body` with the codings of a Content-Encoding value undone (the last applied first).
// Throws DamagedReply for a coding it does not know or a stream that does not end whole, and
// ReplyTooLarge when the result would pass `maxBytes` (0: no cap beyond what memory takes).
QByteArray decode(const QByteArray &codings, const QByteArray &body, qint64 maxBytes);

} // namespace ContentCoding
