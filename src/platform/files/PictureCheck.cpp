#include "platform/files/PictureCheck.h"

#include "platform/files/PictureShift.h"

#include <QFile>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <atomic>
#include <climits>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <mutex>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace {

// Far above what a picture of the exchange needs, as Qt's own reader limits what it allocates.
constexpr long JpegMemoryLimit = 256L * 1024 * 1024;

// A Huffman-coded stream that lost bytes in its middle often decodes without a word from the
// decoder: its codes fall into step again within a few blocks, and where its data run out the
// decoder quietly reads zero bits. So the check hands the decoder, at the end of each piece of
// coded data, bytes of its own that no sound stream ever reads: all-ones bits are no Huffman code,
// and a decoder that reaches them warns of a bad code. A whole stream reads at most a bit buffer
// ahead of its last code, so it leaves these bytes unread.
constexpr int FillPairs = 32;            // each pair is FF 00, a data byte of eight one bits
constexpr int DecoderLookahead = 8;      // the bytes a decoder's bit buffer holds beyond its codes
const JOCTET FillPair[2] = {0xFF, 0x00};
const JOCTET MissingEnd[2] = {0xFF, JPEG_EOI};

constexpr unsigned char StartOfScan = 0xDA;

bool isRestart(unsigned char code)
{
    return code >= JPEG_RST0 && code <= JPEG_RST0 + 7;
}

// What the markers tell of the coded data.
struct CodedData
{
    // Where each piece of Huffman-coded data ends: at the first 0xFF of the marker after it, a
    // restart marker or the marker after the scan. An arithmetic-coded picture has none: its
    // decoder reads past its data in another way.
    std::vector<size_t> ends;
    // For each component id, whether the scan that coded its DC held other components too.
    bool interleavedDc[256] = {};
};

CodedData codedDataOf(const unsigned char* d, size_t n)
{
    CodedData coded;
    std::vector<size_t>& ends = coded.ends;
    bool arithmetic = false;
    size_t i = 2;
    while (i + 1 < n && d[i] == 0xFF) {
        size_t m = i + 1;
        while (m < n && d[m] == 0xFF)
            ++m;
        if (m + 2 >= n || d[m] == JPEG_EOI)
            break;
        const unsigned char code = d[m];
        if (code == 0x01 || isRestart(code)) {
            i = m + 1;
            continue;
        }
        if ((code >= 0xC9 && code <= 0xCB) || (code >= 0xCD && code <= 0xCF))
            arithmetic = true;
        i = m + 1 + ((size_t(d[m + 1]) << 8) | d[m + 2]);
        if (code != StartOfScan)
            continue;
        // The scan's components, then its spectral start and its successive approximation: a
        // scan that starts at the DC and refines nothing codes the DC itself.
        const size_t count = m + 3 < n ? d[m + 3] : 0;
        const size_t spectral = m + 4 + 2 * count;
        if (spectral + 2 < n && spectral < i && d[spectral] == 0 && (d[spectral + 2] >> 4) == 0)
            for (size_t k = 0; k < count; ++k)
                coded.interleavedDc[d[m + 4 + 2 * k]] = count > 1;
        while (i + 1 < n) {
            if (d[i] != 0xFF) {
                ++i;
                continue;
            }
            size_t k = i + 1;
            while (k < n && d[k] == 0xFF)
                ++k;
            if (k >= n)
                return coded;
            if (d[k] == 0) {
                i = k + 1;
                continue;
            }
            if (!arithmetic)
                ends.push_back(i);
            if (!isRestart(d[k]))
                break;
            i = k + 1;
        }
    }
    return coded;
}

// The picture's bytes as the decoder reads them, with the fill before each end of coded data.
struct CheckedSource
{
    jpeg_source_mgr pub;   // first, so the decoder's pointer to it is a pointer to this
    const unsigned char* data = nullptr;
    size_t size = 0;
    std::vector<size_t> ends;
    size_t pos = 0;        // the next byte of the picture not yet handed over
    size_t next = 0;       // the next end not yet passed
    int pairs = 0;         // fill pairs handed over at that end
    int unanswered = 0;    // restart ends passed whose fill the marker reader has still to skip
    bool damaged = false;

    bool atEnd() const { return next < ends.size() && pos == ends[next]; }
};

boolean fillSource(j_decompress_ptr info)
{
    auto* s = reinterpret_cast<CheckedSource*>(info->src);
    if (s->atEnd()) {
        if (s->pairs < FillPairs) {
            ++s->pairs;
            s->pub.next_input_byte = FillPair;
            s->pub.bytes_in_buffer = sizeof FillPair;
            return TRUE;
        }
        // Only a restart marker is read over this fill; the end of a scan is passed before.
        ++s->unanswered;
        ++s->next;
        s->pairs = 0;
    }
    if (s->pos >= s->size) {
        WARNMS(info, JWRN_JPEG_EOF);
        s->pub.next_input_byte = MissingEnd;
        s->pub.bytes_in_buffer = sizeof MissingEnd;
        return TRUE;
    }
    const size_t stop = s->next < s->ends.size() ? s->ends[s->next] : s->size;
    s->pub.next_input_byte = s->data + s->pos;
    s->pub.bytes_in_buffer = stop - s->pos;
    s->pos = stop;
    return TRUE;
}

void skipSource(j_decompress_ptr info, long count)
{
    auto* s = reinterpret_cast<CheckedSource*>(info->src);
    while (count > long(s->pub.bytes_in_buffer)) {
        count -= long(s->pub.bytes_in_buffer);
        fillSource(info);
    }
    s->pub.next_input_byte += count;
    s->pub.bytes_in_buffer -= size_t(count);
}

void sourceIdle(j_decompress_ptr) {}

// A scan has ended: its decoder must have taken every byte of its data and decoded none of the
// fill. The marker reader then goes on from the scan's own marker.
void scanEnded(CheckedSource& s)
{
    if (s.next >= s.ends.size())
        return;
    const bool inFill = s.pos == s.ends[s.next] && s.pub.next_input_byte == FillPair + sizeof FillPair;
    const bool tookAll = s.pub.bytes_in_buffer == 0 && s.pos == s.ends[s.next];
    if (inFill ? s.pairs > DecoderLookahead : !tookAll)
        s.damaged = true;
    s.pos = s.ends[s.next];
    ++s.next;
    s.pairs = 0;
    s.pub.bytes_in_buffer = 0;
}

// The decoder calls this before each step of reading; after a scan's last row, the step that
// follows reads the markers after it.
struct ScanWatch
{
    jpeg_progress_mgr pub;   // first, as above
    CheckedSource* source = nullptr;
    int lastEnded = 0;
};

void watchScans(j_common_ptr common)
{
    auto* info = reinterpret_cast<j_decompress_ptr>(common);
    auto* watch = reinterpret_cast<ScanWatch*>(info->progress);
    if (info->input_iMCU_row >= info->total_iMCU_rows && info->input_scan_number != watch->lastEnded) {
        watch->lastEnded = info->input_scan_number;
        scanEnded(*watch->source);
    }
}

struct JpegErrors
{
    jpeg_error_mgr manager;   // first, as above
    std::jmp_buf jump;
    CheckedSource* source = nullptr;
    bool damaged = false;
};

[[noreturn]] void jpegFailed(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

// The decoder reports damage to the data as warnings and goes on drawing grey.
void jpegWarned(j_common_ptr info, int level)
{
    if (level >= 0)
        return;
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    switch (info->err->msg_code) {
    case JWRN_EXTRANEOUS_DATA: {
        // Before a restart marker the marker reader skips what is left of the fill: the fill less
        // what the bit buffer took ahead. More or fewer bytes are bytes of the picture left unread
        // or fill read as data.
        CheckedSource& s = *errors->source;
        const int skipped = info->err->msg_parm.i[0];
        if (s.unanswered > 0 && isRestart(static_cast<unsigned char>(info->err->msg_parm.i[1]))
            && skipped >= 2 * FillPairs - DecoderLookahead && skipped <= 2 * FillPairs) {
            --s.unanswered;
            return;
        }
        errors->damaged = true;
        break;
    }
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_JPEG_EOF:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
        errors->damaged = true;
        break;
    default:
        break;
    }
}

void jpegSilent(j_common_ptr) {}

// The coefficients a block of 8-bit samples can have: its mean times 8 for the first, less for
// the others. Codes that fell into step at the wrong block leave values far outside.
bool coefficientsInRange(j_decompress_ptr info, jvirt_barray_ptr* arrays)
{
    const long limit = 1L << (info->data_precision + 2);
    for (int c = 0; c < info->num_components; ++c) {
        const jpeg_component_info& component = info->comp_info[c];
        const JQUANT_TBL* table = component.quant_table;
        if (!table)
            return false;
        // |coefficient × step| > limit + step is |coefficient| > (limit + step) / step in whole
        // numbers: one comparison a coefficient, the division made once a table (a step of 0 bounds
        // nothing). A picture has millions of coefficients.
        long most[DCTSIZE2];
        for (int k = 0; k < DCTSIZE2; ++k) {
            const long step = table->quantval[k];
            most[k] = step > 0 ? (limit + step) / step : LONG_MAX;
        }
        for (JDIMENSION row = 0; row < component.height_in_blocks; ++row) {
            const JCOEF* coefficient =
                info->mem->access_virt_barray(reinterpret_cast<j_common_ptr>(info), arrays[c], row, 1, FALSE)[0][0];
            const JCOEF* const end = coefficient + std::size_t(component.width_in_blocks) * DCTSIZE2;
            for (; coefficient != end; coefficient += DCTSIZE2)
                for (int k = 0; k < DCTSIZE2; ++k)
                    if (std::labs(long(coefficient[k])) > most[k])
                        return false;
        }
    }
    return true;
}

// The memory the picture's coefficients take when read whole.
long coefficientBytes(const jpeg_decompress_struct& info)
{
    long bytes = 0;
    for (int c = 0; c < info.num_components; ++c)
        bytes += long(info.comp_info[c].width_in_blocks) * long(info.comp_info[c].height_in_blocks) * long(sizeof(JBLOCK));
    return bytes;
}

// The decoder's jump out of a call lands here, where every object with a destructor was made before
// it; the test for a shift reads coefficients already in memory, which can not fail. A decoder that
// ran out of the memory it may take says so of this computer, not of the picture.
PictureWholeness jpegWholeness(const unsigned char* data, unsigned long size)
{
    jpeg_decompress_struct info;
    JpegErrors errors;
    CheckedSource source;
    ScanWatch watch;
    source.data = data;
    source.size = size;
    const CodedData coded = codedDataOf(data, size);
    source.ends = coded.ends;
    source.pub.init_source = sourceIdle;
    source.pub.fill_input_buffer = fillSource;
    source.pub.skip_input_data = skipSource;
    source.pub.resync_to_restart = jpeg_resync_to_restart;
    source.pub.term_source = sourceIdle;
    source.pub.next_input_byte = nullptr;
    source.pub.bytes_in_buffer = 0;
    watch.pub.progress_monitor = watchScans;
    watch.source = &source;
    errors.source = &source;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegFailed;
    errors.manager.emit_message = jpegWarned;
    errors.manager.output_message = jpegSilent;
    if (setjmp(errors.jump)) {
        const int code = errors.manager.msg_code;
        jpeg_destroy_decompress(&info);
        return code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE ? PictureWholeness::TooLarge
                                                                          : PictureWholeness::Damaged;
    }
    jpeg_create_decompress(&info);
    // A progressive picture is checked from its coefficients, all of them in memory at once.
    info.mem->max_memory_to_use = long(std::max<qint64>(JpegMemoryLimit, std::min<qint64>(PictureCheckMemory(), LONG_MAX)));
    info.src = &source.pub;
    info.progress = &watch.pub;
    jpeg_read_header(&info, TRUE);
    bool inRange = true;
    bool shifted = false;
    if (jpeg_has_multiple_scans(&info) || coefficientBytes(info) <= JpegMemoryLimit / 2) {
        // Every coefficient, without drawing a pixel.
        jvirt_barray_ptr* arrays = jpeg_read_coefficients(&info);
        inRange = coefficientsInRange(&info, arrays);
        if (inRange && !errors.damaged && !source.damaged) {
            // A loss whose codes fell into step leaves every later block of a component shifted.
            bool interleaved[MAX_COMPONENTS] = {};
            for (int c = 0; c < info.num_components && c < MAX_COMPONENTS; ++c)
                interleaved[c] = coded.interleavedDc[info.comp_info[c].component_id & 0xFF];
            shifted = DcShiftedPartWay(&info, arrays, interleaved);
        }
    } else {
        // A picture too large to hold its coefficients is decoded row by row at an eighth of its
        // size: every byte of the data is still decoded; only the drawing is cheap.
        info.scale_num = 1;
        info.scale_denom = 8;
        info.dct_method = JDCT_IFAST;
        info.do_fancy_upsampling = FALSE;
        jpeg_start_decompress(&info);
        const JDIMENSION stride = info.output_width * JDIMENSION(info.output_components);
        JSAMPARRAY row = info.mem->alloc_sarray(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, stride, 1);
        while (info.output_scanline < info.output_height)
            jpeg_read_scanlines(&info, row, 1);
        watchScans(reinterpret_cast<j_common_ptr>(&info));
    }
    jpeg_finish_decompress(&info);
    const bool whole = inRange && !shifted && !errors.damaged && !source.damaged && source.unanswered == 0;
    jpeg_destroy_decompress(&info);
    return whole ? PictureWholeness::Whole : PictureWholeness::Damaged;
}

} // namespace

namespace {

bool jpegSignature(const uchar* data, qint64 size)
{
    return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

bool gifSignature(const uchar* data, qint64 size)
{
    return size >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0);
}

// Qt's reader draws a GIF whose data lost bytes on their way as far as its codes go and calls it
// read. A GIF holds no check of its own, but its blocks say their lengths and each picture's codes
// must give exactly its pixels: a loss in the middle breaks one or the other, so the whole file is
// walked and each picture's codes are decoded and counted (not drawn).
class GifWalk
{
public:
    GifWalk(const uchar* data, qint64 size) : m_data(data), m_size(size) {}

    bool whole()
    {
        if (!gifSignature(m_data, m_size) || m_size < 13)
            return false;
        m_at = 13;
        const uchar flags = m_data[10];
        if ((flags & 0x80) && !skip(3 << ((flags & 7) + 1)))
            return false;
        bool pictures = false;
        for (;;) {
            if (m_at >= m_size)
                return false;   // cut before its trailer
            const uchar block = m_data[m_at++];
            if (block == 0x3B)
                return pictures;
            if (block == 0x21) {
                if (!skip(1) || !subBlocks(nullptr))
                    return false;
            } else if (block == 0x2C) {
                if (!picture())
                    return false;
                pictures = true;
            } else {
                return false;
            }
        }
    }

private:
    bool skip(qint64 n)
    {
        if (n > m_size - m_at)
            return false;
        m_at += n;
        return true;
    }
    // The data sub-blocks up to their empty one, gathered into `into` when given.
    bool subBlocks(std::vector<uchar>* into)
    {
        for (;;) {
            if (m_at >= m_size)
                return false;
            const uchar length = m_data[m_at++];
            if (length == 0)
                return true;
            if (length > m_size - m_at)
                return false;
            if (into)
                into->insert(into->end(), m_data + m_at, m_data + m_at + length);
            m_at += length;
        }
    }
    bool picture()
    {
        if (!skip(9))
            return false;
        const uchar* d = m_data + m_at - 9;
        const qint64 width = d[4] | (d[5] << 8), height = d[6] | (d[7] << 8);
        if ((d[8] & 0x80) && !skip(3 << ((d[8] & 7) + 1)))
            return false;
        if (m_at >= m_size)
            return false;
        const int minimum = m_data[m_at++];
        std::vector<uchar> codes;
        if (minimum < 2 || minimum > 8 || !subBlocks(&codes))
            return false;
        return pixelsOf(codes, minimum) == width * height;
    }
    // The pixels the codes give, or -1 where a code names no entry of the table.
    static qint64 pixelsOf(const std::vector<uchar>& codes, int minimum)
    {
        const int clear = 1 << minimum, end = clear + 1;
        std::vector<qint64> length(4096, 0);
        for (int c = 0; c < clear; ++c)
            length[c] = 1;
        int size = minimum + 1, next = end + 1, previous = -1;
        qint64 pixels = 0;
        quint32 bits = 0;
        int held = 0;
        for (size_t i = 0;;) {
            while (held < size && i < codes.size()) {
                bits |= quint32(codes[i++]) << held;
                held += 8;
            }
            if (held < size)
                return pixels;   // the data ran out without its end code: as many decoders take it
            const int code = int(bits & ((1u << size) - 1));
            bits >>= size;
            held -= size;
            if (code == clear) {
                size = minimum + 1;
                next = end + 1;
                previous = -1;
                continue;
            }
            if (code == end)
                return pixels;
            qint64 taken;
            if (code < next && (code < clear || code > end)) {
                taken = length[code];
            } else if (code == next && previous >= 0) {
                taken = length[previous] + 1;
            } else {
                return -1;
            }
            pixels += taken;
            if (previous >= 0 && next < 4096) {
                length[next] = length[previous] + 1;
                ++next;
                if (next == (1 << size) && size < 12)
                    ++size;
            }
            previous = code;
        }
    }

    const uchar* m_data;
    qint64 m_size;
    qint64 m_at = 0;
};

} // namespace

bool IsJpegFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray start = file.read(3);
    return jpegSignature(reinterpret_cast<const uchar*>(start.constData()), start.size());
}

namespace {

std::atomic<qint64> checkMemory{0};

// Qt's allocation limit is the program's one setting: a check that raises it for its own read puts it
// back, and no two checks change it at once.
std::mutex allocationLimitChange;

// A picture of another kind read whole by Qt's reader, allowed what its pixels take. Qt draws it in
// the format it names, at least 32 bits a pixel where it converts on the way.
PictureWholeness qtWholeness(const QString& path)
{
    QImageReader reader(path);
    const QSize size = reader.size();
    if (!size.isValid())
        return reader.read().isNull() ? PictureWholeness::Damaged : PictureWholeness::Whole;
    if (size.width() > CheckedPictureSide || size.height() > CheckedPictureSide)
        return PictureWholeness::TooLarge;
    const QImage::Format format = reader.imageFormat();
    const int bits = std::max(32, format == QImage::Format_Invalid ? 64 : QImage::toPixelFormat(format).bitsPerPixel());
    const qint64 bytes = qint64(size.width()) * size.height() * (bits / 8);
    // The reader may hold a converted copy beside the picture it drew.
    if (2 * bytes > PictureCheckMemory())
        return PictureWholeness::TooLarge;
    const std::lock_guard<std::mutex> changing(allocationLimitChange);
    const int limit = QImageReader::allocationLimit();
    const qint64 needed = bytes / (1024 * 1024) + 2;
    if (limit > 0 && needed > limit)
        QImageReader::setAllocationLimit(int(std::min<qint64>(needed, INT_MAX)));
    const bool read = !reader.read().isNull();
    QImageReader::setAllocationLimit(limit);
    return read ? PictureWholeness::Whole : PictureWholeness::Damaged;
}

// MemAvailable of /proc/meminfo, in bytes; 0 where it cannot be read.
qint64 availableMemory()
{
    QFile file(QStringLiteral("/proc/meminfo"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (QByteArray line = file.readLine(256); !line.isEmpty(); line = file.readLine(256)) {
        if (line.startsWith("MemAvailable:"))
            return line.mid(13).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

} // namespace

qint64 PictureCheckMemory()
{
    if (const qint64 set = checkMemory.load(); set > 0)
        return set;
    const qint64 available = availableMemory();
    // Where the system does not say, what Qt's reader allows of itself.
    return available > 0 ? available / 2 : qint64(256) * 1024 * 1024;
}

void SetPictureCheckMemory(qint64 bytes)
{
    checkMemory.store(std::max<qint64>(bytes, 0));
}

PictureWholeness CheckWholeness(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        return PictureWholeness::Damaged;
    const uchar* data = file.map(0, file.size());
    if (!data)
        return PictureWholeness::Damaged;
    if (jpegSignature(data, file.size()))
        return jpegWholeness(data, static_cast<unsigned long>(file.size()));
    if (gifSignature(data, file.size()) && !GifWalk(data, file.size()).whole())
        return PictureWholeness::Damaged;
    file.unmap(const_cast<uchar*>(data));
    file.close();
    return qtWholeness(path);
}

bool DecodesWhole(const QString& path)
{
    return CheckWholeness(path) == PictureWholeness::Whole;
}
