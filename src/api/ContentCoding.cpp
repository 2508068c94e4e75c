#include "api/ContentCoding.h"

#include "api/HTTPTransport.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace {

enum class Wrapper { Gzip, Zlib, Raw };

// One coded stream inflated whole: the input must end exactly where the stream does, apart
// from further gzip members, which follow one another as one stream.
QByteArray inflateAll(const QByteArray &input, Wrapper wrapper, qint64 maxBytes)
{
    z_stream stream{};
    const int windowBits =
        wrapper == Wrapper::Gzip ? 16 + MAX_WBITS : wrapper == Wrapper::Zlib ? MAX_WBITS : -MAX_WBITS;
    if (inflateInit2(&stream, windowBits) != Z_OK)
        throw ContentCoding::DamagedReply();
    struct End {
        z_stream *stream;
        ~End() { inflateEnd(stream); }
    } end{&stream};

    const qint64 cap = maxBytes > 0 ? maxBytes : std::numeric_limits<qint64>::max() / 2;
    QByteArray output;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.constData()));
    stream.avail_in = uInt(input.size());
    for (;;) {
        // Room doubles as the result grows; one byte past the cap lets a result of exactly
        // `maxBytes` end within it.
        const qsizetype before = output.size();
        const qint64 step = std::max<qint64>(256 * 1024, before);
        output.resize(before + qsizetype(std::min<qint64>(cap - before + 1, step)));
        stream.next_out = reinterpret_cast<Bytef *>(output.data() + before);
        stream.avail_out = uInt(output.size() - before);
        const int status = inflate(&stream, Z_NO_FLUSH);
        output.resize(output.size() - qsizetype(stream.avail_out));
        if (output.size() > cap)
            throw ReplyTooLarge();
        if (status == Z_STREAM_END) {
            if (stream.avail_in == 0)
                return output;
            if (wrapper != Wrapper::Gzip || inflateReset(&stream) != Z_OK)
                throw ContentCoding::DamagedReply();
            continue;
        }
        // Out of input before the stream's end (a cut), or bytes that are no such stream.
        if (status != Z_OK || (stream.avail_in == 0 && stream.avail_out != 0))
            throw ContentCoding::DamagedReply();
    }
}

// "deflate" is meant to be the zlib format; some servers send the bare stream.
bool hasZlibHeader(const QByteArray &body)
{
    if (body.size() < 2)
        return false;
    const auto first = uchar(body[0]);
    const auto second = uchar(body[1]);
    return (first & 0x0f) == Z_DEFLATED && (first * 256 + second) % 31 == 0;
}

} // namespace

QByteArray ContentCoding::decode(const QByteArray &codings, const QByteArray &body,
                                 qint64 maxBytes)
{
    QByteArray result = body;
    QByteArrayList applied = codings.split(',');
    std::reverse(applied.begin(), applied.end());
    for (const QByteArray &entry : applied) {
        const QByteArray coding = entry.trimmed().toLower();
        if (coding.isEmpty() || coding == "identity")
            continue;
        if (coding == "gzip" || coding == "x-gzip")
            result = inflateAll(result, Wrapper::Gzip, maxBytes);
        else if (coding == "deflate")
            result = inflateAll(result, hasZlibHeader(result) ? Wrapper::Zlib : Wrapper::Raw,
                                maxBytes);
        else
            throw ContentCoding::DamagedReply();
    }
    return result;
}
