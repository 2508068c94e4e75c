// Usage: catalog_tape <TolvanCatalog.json> <TolvanCatalog.tape>. Reads the catalogue as the
// program does and writes the record of that reading, which the program reads at start-up in
// place of parsing the JSON. A catalogue the program could not read fails the build here.
#include "catalog/ResourceCatalog.h"

#include <QFile>
#include <QSaveFile>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: catalog_tape <catalogue.json> <catalogue.tape>\n");
        return 2;
    }
    QFile source(QString::fromLocal8Bit(argv[1]));
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "catalog_tape: cannot read %s\n", argv[1]);
        return 1;
    }
    const QByteArray json = source.readAll();
    QByteArray tape;
    try {
        tape = ResourceCatalog::tapeOf(json);
        // A tape the program would refuse only slows every start: fail the build instead.
        if (ResourceCatalog::fromTape(tape, json) != ResourceCatalog::decode(json)) {
            std::fprintf(stderr, "catalog_tape: %s: the tape does not read back\n", argv[1]);
            return 1;
        }
    } catch (const DecodingError &error) {
        std::fprintf(stderr, "catalog_tape: %s: %s at %s\n", argv[1],
                     qUtf8Printable(error.description()), qUtf8Printable(error.codingPath()));
        return 1;
    }
    // Written whole and then renamed: a running program never sees half a tape.
    QSaveFile target(QString::fromLocal8Bit(argv[2]));
    if (!target.open(QIODevice::WriteOnly) || target.write(tape) != tape.size() ||
        !target.commit()) {
        std::fprintf(stderr, "catalog_tape: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
