// Reads one XML log in one of several ways and prints a one-line digest, so
// that bench_analysis.sh can time each way and take its peak RSS:
//
//   stream   the analysis as the program runs it (libxml2's push parser
//            with SAX2 callbacks, rows only)
//   dom      the reference analysis through CXmlCursor (whole document)
//   pugixml  a bare pugixml load of the file and a walk over every node,
//            reading the attributes the analysis reads: the floor for a DOM
//   reader   the same rows through libxml2's xmlTextReader
//   expat    the same rows through expat (when built with it)
// The last two are the other streaming parsers considered.
#include <cstdio>
#include <cstring>
#include <string>

#include <pugixml.hpp>

#include "analysis/LogAnalysis.h"

#include <fcntl.h>
#include <libxml/xmlreader.h>
#include <unistd.h>

#ifdef CORVANTIS_WITH_EXPAT
#include <expat.h>
#endif

namespace {

// Prints "ok" or the error text, the row count and the last row's host, or "-" when there are no
// rows; the last host shows whether the whole file was read.
void PrintRows(const corvantis::AnalysisResult& result) {
    std::printf("%s %zu rows, last %s\n", result.Succeeded() ? "ok" : result.error.c_str(), result.rows.size(),
                result.rows.empty() ? "-" : result.rows.back().host.c_str());
}

// The whole document is loaded into memory. The lengths of the attributes read are summed so that
// each read has an effect on the printed result.
int PugixmlWalk(const char* path) {
    pugi::xml_document document;
    if (!document.load_file(path)) return 1;
    std::size_t rows = 0;
    std::size_t bytes = 0;
    // A missing element or attribute yields pugixml's empty node or attribute, whose value is "",
    // so a file without dataroot still prints "ok 0 rows".
    pugi::xml_node root = document.child("dataroot");
    bytes += std::strlen(root.attribute("totalvisitors").value());
    for (pugi::xml_node visitor : root.children("visitor")) {
        ++rows;
        for (const char* name : {"host", "visits", "pages", "bytes"}) {
            bytes += std::strlen(visitor.attribute(name).value());
        }
        // Only the first visit's date under each visitor is read.
        bytes += std::strlen(visitor.child("visits").child("visit").attribute("date").value());
    }
    std::printf("ok %zu rows, %zu attribute bytes\n", rows, bytes);
    return 0;
}

int ReaderRows(const char* path) {
    // XML_PARSE_NONET stops the reader from fetching anything over the network.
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
    // xmlTextReaderRead returns 1 for each node, 0 at the end and -1 on an error; the last value
    // is kept so that an error is not taken for the end.
    while ((status = xmlTextReaderRead(reader)) == 1) {
        if (xmlTextReaderNodeType(reader) != XML_READER_TYPE_ELEMENT) continue;
        const int depth = xmlTextReaderDepth(reader);
        const char* name = reinterpret_cast<const char*>(xmlTextReaderConstName(reader));
        // Depths count from 0: the root at 0 whatever its name, visitor at 1, and visit at 3 under
        // visitor/visits. wantDate limits the dates read to the first visit of each visitor, as
        // the pugixml walk does.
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
    // A parse error returns 1 without printing, even after rows were counted.
    if (status != 0) return 1;
    std::printf("ok %zu rows, %zu attribute bytes\n", rows, bytes);
    return 0;
}

#ifdef CORVANTIS_WITH_EXPAT
// State shared by expat's callbacks through the user-data pointer. `depth` counts the open
// elements, so the root is at 1, visitor at 2 and visit at 4, one more than the reader's depths.
struct ExpatWalk {
    int depth = 0;
    std::size_t rows = 0;
    std::size_t bytes = 0;
    bool wantDate = false;

    void Take(const char** attributes, const char* name) {
        // Expat passes attributes as name/value pairs in one array ending in a null pointer, hence
        // the step of 2.
        for (; *attributes != nullptr; attributes += 2) {
            if (std::strcmp(attributes[0], name) == 0) bytes += std::strlen(attributes[1]);
        }
    }
    static void Start(void* data, const char* name, const char** attributes) {
        auto& walk = *static_cast<ExpatWalk*>(data);
        ++walk.depth;
        if (walk.depth == 1) {
            walk.Take(attributes, "totalvisitors");
        } else if (walk.depth == 2 && std::strcmp(name, "visitor") == 0) {
            ++walk.rows;
            for (const char* attribute : {"host", "visits", "pages", "bytes"}) walk.Take(attributes, attribute);
            walk.wantDate = true;
        } else if (walk.depth == 4 && walk.wantDate && std::strcmp(name, "visit") == 0) {
            walk.Take(attributes, "date");
            walk.wantDate = false;
        }
    }
    static void End(void* data, const char*) { --static_cast<ExpatWalk*>(data)->depth; }
};

int ExpatRows(const char* path) {
    const int fd = ::open(path, O_RDONLY);
    if (fd < 0) return 1;
    XML_Parser parser = XML_ParserCreate(nullptr);
    ExpatWalk walk;
    XML_SetUserData(parser, &walk);
    XML_SetElementHandler(parser, &ExpatWalk::Start, &ExpatWalk::End);
    int status = 0;
    for (;;) {
        // Reads go straight into the parser's own 256 KiB (1 << 18) buffer. The read that returns
        // 0 is passed as the final buffer, so expat checks that the document is complete.
        void* buffer = XML_GetBuffer(parser, 1 << 18);
        const ssize_t got = ::read(fd, buffer, 1 << 18);
        // A read error or a parse error stops the loop with status 1.
        if (got < 0 || XML_ParseBuffer(parser, static_cast<int>(got), got == 0) != XML_STATUS_OK) {
            status = 1;
            break;
        }
        if (got == 0) break;
    }
    XML_ParserFree(parser);
    ::close(fd);
    // Prints only when the whole file parsed.
    if (status == 0) std::printf("ok %zu rows, %zu attribute bytes\n", walk.rows, walk.bytes);
    return status;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    // Exactly two arguments, a mode and then a path.
    if (argc != 3) {
        std::fprintf(stderr, "usage: xml_walk stream|dom|pugixml|reader|expat XMLLOG\n");
        return 2;
    }
    const std::string mode = argv[1];
    const char* path = argv[2];
    if (mode == "stream") {
        // Exits with 0 even when the analysis fails; the failure appears as the error text in the
        // printed line.
        PrintRows(corvantis::AnalyzeXmlLogFile(path));
        return 0;
    }
    if (mode == "dom") {
        corvantis::CXmlCursor cursor;
        PrintRows(corvantis::AnalyzeXmlLog(cursor, path));
        return 0;
    }
    // These modes exit with their walker's status, 1 when the file cannot be loaded or parsed.
    if (mode == "pugixml") return PugixmlWalk(path);
    if (mode == "reader") return ReaderRows(path);
#ifdef CORVANTIS_WITH_EXPAT
    // The expat mode exists only in builds with expat; elsewhere "expat" is reported as an unknown
    // mode.
    if (mode == "expat") return ExpatRows(path);
#endif
    std::fprintf(stderr, "xml_walk: unknown mode %s\n", mode.c_str());
    return 2;
}
