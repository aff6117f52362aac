#pragma once
// A JPEG that lost bytes in its coded data can decode to its last bit without a word from the
// decoder: its Huffman codes fall into step again at a block boundary with every block counted.
// What it keeps of the loss is in its DC coefficients. Each block's DC is coded as the difference
// from the block before it, so the few blocks decoded from the broken bits leave every later block
// of a component brighter or darker by one amount, from one block to the picture's end. A sound
// picture is continuous at its block edges; such a picture has a step of that one amount along a
// front of block edges that crosses the picture once, in the order the blocks were coded.

#include <cstdio>
#include <jpeglib.h>

// Whether the picture whose coefficients were read shows such a step. interleaved[c] tells whether
// the scan that coded component c's DC held other components too: then the blocks were coded MCU
// by MCU, and the front runs along the MCUs' edges.
bool DcShiftedPartWay(j_decompress_ptr info, jvirt_barray_ptr* coefficients, const bool* interleaved);
