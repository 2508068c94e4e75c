// Usage: catalog_probe <resource folder>. Reads the catalogue from that folder and prints how many
// definitions it holds and its version, then a hash of the whole catalogue; a missing or broken catalogue stops it.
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
    std::printf("%lld definitions, version %lld\nhash %llu\n",
                static_cast<long long>(catalog.resources.size()),
                static_cast<long long>(catalog.version),
                static_cast<unsigned long long>(qHashRange(catalog.resources.cbegin(),
                                                           catalog.resources.cend(),
                                                           size_t(catalog.version))));
    return 0;
}
