// Reads one XML log in one of several ways and prints a one-line digest, so
// that bench_analysis.sh can time each way and take its peak RSS:
//
//   stream   the analysis as the program runs it (expat, rows only)
//   dom      the reference analysis through CXmlCursor (whole document)
//   pugixml  a bare pugixml load of the file and a walk over every node,
//            reading the attributes the analysis reads: the floor for a DOM
//   libxml2  the same rows through libxml2's xmlTextReader (when built with
//            it), the other streaming parser considered
#include <cstdio>
#include <cstring>
#include <string>

#include <pugixml.hpp>

#include "analysis/LogAnalysis.h"

#ifdef CORVANTIS_WITH_LIBXML2
#include <libxml/xmlreader.h>
#endif

namespace {

void PrintRows(const corvantis::AnalysisResult& result) {
    std::printf("%s %zu rows, last %s\n", result.Succeeded() ? "ok" : result.error.c_str(),
                result.rows.size(), result.rows.empty() ? "-" : result.rows.back().host.c_str());
}

int PugixmlWalk(const char* path) {
    pugi::xml_document document;
    if (!document.load_file(path)) return 1;
    std::size_t rows = 0;
    std::size_t bytes = 0;
    pugi::xml_node root = document.child("dataroot");
    bytes += std::strlen(root.attribute("totalvisitors").value());
    for (pugi::xml_node visitor : root.children("visitor")) {
        ++rows;
        for (const char* name : {"host", "visits", "pages", "bytes"}) {
            bytes += std::strlen(visitor.attribute(name).value());
        }
        bytes += std::strlen(visitor.child("visits").child("visit").attribute("date").value());
    }
    std::printf("ok %zu rows, %zu attribute bytes\n", rows, bytes);
    return 0;
}

#ifdef CORVANTIS_WITH_LIBXML2
int Libxml2Rows(const char* path) {
    xmlTextReaderPtr reader = xmlReaderForFile(path, nullptr, XML_PARSE_NONET);
    if (reader == nullptr) return 1;
    std::size_t rows = 0;
    std::size_t bytes = 0;
    bool wantDate = false;
    auto take = [&](const char* name) {
        xmlChar* value = xmlTextReaderGetAttribute(reader, BAD_CAST name);
        if (value != nullptr) bytes += std::strlen(reinterpret_cast<const char*>(value));
        xmlFree(value);
    };
    int status = 0;
    while ((status = xmlTextReaderRead(reader)) == 1) {
        if (xmlTextReaderNodeType(reader) != XML_READER_TYPE_ELEMENT) continue;
        const int depth = xmlTextReaderDepth(reader);
        const char* name = reinterpret_cast<const char*>(xmlTextReaderConstName(reader));
        if (depth == 0) {
            take("totalvisitors");
        } else if (depth == 1 && std::strcmp(name, "visitor") == 0) {
            ++rows;
            for (const char* attribute : {"host", "visits", "pages", "bytes"}) take(attribute);
            wantDate = true;
        } else if (depth == 3 && wantDate && std::strcmp(name, "visit") == 0) {
            take("date");
            wantDate = false;
        }
    }
    xmlFreeTextReader(reader);
    if (status != 0) return 1;
    std::printf("ok %zu rows, %zu attribute bytes\n", rows, bytes);
    return 0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: xml_walk stream|dom|pugixml|libxml2 XMLLOG\n");
        return 2;
    }
    const std::string mode = argv[1];
    const char* path = argv[2];
    if (mode == "stream") {
        PrintRows(corvantis::AnalyzeXmlLogFile(path));
        return 0;
    }
    if (mode == "dom") {
        corvantis::CXmlCursor cursor;
        PrintRows(corvantis::AnalyzeXmlLog(cursor, path));
        return 0;
    }
    if (mode == "pugixml") return PugixmlWalk(path);
#ifdef CORVANTIS_WITH_LIBXML2
    if (mode == "libxml2") return Libxml2Rows(path);
#endif
    std::fprintf(stderr, "xml_walk: unknown mode %s\n", mode.c_str());
    return 2;
}
