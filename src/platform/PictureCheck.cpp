#include "platform/PictureCheck.h"

#include <QFile>
#include <QImage>
#include <QImageReader>

#include <csetjmp>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

namespace {

// Far above what a picture of the exchange needs, as Qt's own reader limits what it allocates.
constexpr long JpegMemoryLimit = 256L * 1024 * 1024;

struct JpegErrors
{
    jpeg_error_mgr manager;   // first, so the decoder's pointer to it is a pointer to this
    std::jmp_buf jump;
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
    switch (info->err->msg_code) {
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_EXTRANEOUS_DATA:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_JPEG_EOF:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
        reinterpret_cast<JpegErrors*>(info->err)->damaged = true;
        break;
    default:
        break;
    }
}

void jpegSilent(j_common_ptr) {}

// No object with a destructor lives in this function, so the decoder's jump out of it skips none.
bool jpegDecodesWhole(const unsigned char* data, unsigned long size)
{
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegFailed;
    errors.manager.emit_message = jpegWarned;
    errors.manager.output_message = jpegSilent;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    info.mem->max_memory_to_use = JpegMemoryLimit;
    jpeg_mem_src(&info, data, size);
    jpeg_read_header(&info, TRUE);
    // Every byte of the data is still decoded at an eighth of the size; only the drawing is cheap.
    info.scale_num = 1;
    info.scale_denom = 8;
    info.dct_method = JDCT_IFAST;
    info.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&info);
    const JDIMENSION stride = info.output_width * JDIMENSION(info.output_components);
    JSAMPARRAY row = info.mem->alloc_sarray(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, stride, 1);
    while (info.output_scanline < info.output_height)
        jpeg_read_scanlines(&info, row, 1);
    jpeg_finish_decompress(&info);
    const bool whole = !errors.damaged;
    jpeg_destroy_decompress(&info);
    return whole;
}

} // namespace

bool DecodesWhole(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        return false;
    const uchar* data = file.map(0, file.size());
    if (!data)
        return false;
    if (file.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        return jpegDecodesWhole(data, static_cast<unsigned long>(file.size()));
    file.unmap(const_cast<uchar*>(data));
    file.close();
    QImageReader reader(path);
    return !reader.read().isNull();
}
