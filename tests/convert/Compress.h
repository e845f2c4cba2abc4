/*
 * Makes compressed test inputs in memory. Gzip runs zlib's deflate once over the whole input to
 * give one gzip member. Compress sends the data through a libarchive writer with one compression
 * filter and the raw format, so the output is the filter's stream with no archive headers. Both
 * return the bytes as a std::string and throw std::runtime_error when setup fails.
 */
#pragma once
// Compressed test inputs made in the test itself: gzip through zlib, the other
// formats through libarchive's raw writer.

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace corvantis::test {

// One gzip member holding `data`.
inline std::string Gzip(std::string_view data) {
    z_stream stream{};
    // Adding 16 to the 15-bit window makes zlib write a gzip header and trailer instead of the
    // zlib wrapper.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2");
    }
    // deflateBound gives the worst-case output size for this input, so the single Z_FINISH call
    // below is expected to reach Z_STREAM_END; any other result throws.
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&stream, Z_FINISH);
    deflateEnd(&stream);
    if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(stream.total_out);
    return out;
}

enum class Filter { Bzip2, Xz, Zstd };

inline std::string Compress(std::string_view data, Filter filter) {
    archive* a = archive_write_new();
    switch (filter) {
        case Filter::Bzip2: archive_write_add_filter_bzip2(a); break;
        case Filter::Xz: archive_write_add_filter_xz(a); break;
        case Filter::Zstd: archive_write_add_filter_zstd(a); break;
    }
    archive_write_set_format_raw(a);
    // One byte per last block turns off libarchive's padding of the final block, so used counts
    // only the compressed bytes.
    archive_write_set_bytes_in_last_block(a, 1);
    std::string out(data.size() * 2 + 4096, '\0');
    size_t used = 0;
    if (archive_write_open_memory(a, out.data(), out.size(), &used) != ARCHIVE_OK) {
        archive_write_free(a);
        throw std::runtime_error("archive_write_open_memory");
    }
    archive_entry* entry = archive_entry_new();
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_size(entry, static_cast<la_int64_t>(data.size()));
    archive_write_header(a, entry);
    archive_entry_free(entry);
    archive_write_data(a, data.data(), data.size());
    archive_write_close(a);
    archive_write_free(a);
    out.resize(used);
    return out;
}

}  // namespace corvantis::test
