// Usage: catalog_probe <resource folder>. Reads the catalogue from that folder and prints how many
// definitions it holds and its version; a missing or broken catalogue stops it.
#include "catalog/ResourceCatalog.h"
#include "core/ResourceFolder.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: catalog_probe <resource folder>\n");
        return 2;
    }
    ResourceFolder::setOverride(QString::fromLocal8Bit(argv[1]));
    const ResourceCatalog &catalog = ResourceCatalog::bundled();
    std::printf("%lld definitions, version %lld\n",
                static_cast<long long>(catalog.resources.size()),
                static_cast<long long>(catalog.version));
    return 0;
}
