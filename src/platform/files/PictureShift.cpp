#include "platform/files/PictureShift.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>
#include <vector>

// The test is read along the rows of MCUs. When the codes of MCU row R broke from MCU C0 and fell
// into step at MCU C1, the MCUs in between hold blocks of no picture and every MCU from C1 on is
// shifted by the same amount d. Seen at block edges:
// - above row R, from C1 to the right, a clean row meets a shifted one: a step of d;
// - above row R + 1, left of C0, the same: a step of d;
// - everywhere else a clean row meets a clean one or a shifted one a shifted one: no step;
// - around C0..C1 the broken blocks meet everything with steps of no rule.
// When the broken MCUs run over the end of a row, the step is one stretch along a row of block
// edges, as a picture's own straight edge is; such a loss is left to the other checks.
// A picture's own edges that lie on block edges can draw such a line only where they run straight
// along the block rows, with one contrast, and break off at an MCU's edge exactly where the line
// steps down a row; and the broken MCUs must break the picture sideways too, where the rows above
// and below do not.

namespace {
namespace dcshift {

// What a step must be, in levels of an 8-bit sample, to be told: less is a shift nobody sees.
constexpr double LeastShift = 2.0;
// The most MCUs that the codes take to fall into step again.
constexpr int MostBroken = 12;
// The rows of block edges around a band whose steps tell a column's own noise.
constexpr int NoiseRows = 6;
// A column carries a shift when its step is within this part of it or twice its noise: a shift is
// one amount over the whole front, while the contrast of a picture's own edge changes along it.
constexpr double AgreeShare = 0.15;
// A broken block's column is further than this part from the shift on both its edges: a column
// that carries the shift on one of them is the picture's own edge going on.
constexpr double FarShare = 0.25;
// Of a stretch's columns, the share where the shift stands clear of the noise, and of those the
// share that must carry it; of the broken MCUs' columns, the share that must be broken.
// Three in four rather than four in five: a loss a few MCUs before a row's end leaves a stretch of
// eight columns or so, and four in five of eight is seven, so two columns where the picture's own
// texture strays from even a shift of 45 levels let the whole loss through. Three in four still
// asks the bulk of a stretch to carry one amount, and a stretch of up to three columns all of it;
// the weight of evidence and the broken row's sideways edge still have to speak as well.
constexpr double MustTell = 0.5;
constexpr double MustAgree = 0.75;
constexpr double MustStandOut = 0.5;
// A step stands out from its column's noise by this much; a step sideways breaks its row by this.
constexpr double StandsOut = 3.0;
constexpr double BreaksSideways = 4.0;
// The weight of evidence, summed over the components of one scan, that tells a shifted picture.
// Sound pictures of every kind tried stay far below it, and the shifted ones that the other
// conditions let through mostly far above; those below it change their pictures by a few levels.
constexpr double ShiftedEvidence = 14.0;
// Pictures too small to tell a front from their own edges.
constexpr int LeastMcusAcross = 12;
constexpr int LeastMcuRows = 8;

// The shifts a band is tried with: the medians of spans at its ends, each once, and none too small
// to tell.
void addShift(std::vector<double>& shifts, double d)
{
    if (std::fabs(d) < LeastShift)
        return;
    for (const double tried : shifts)
        if (std::fabs(tried - d) <= 0.05 * std::fabs(d))
            return;
    shifts.push_back(d);
}

double medianOf(double* values, size_t count)
{
    if (count == 0)
        return 0;
    std::nth_element(values, values + count / 2, values + count);
    return values[count / 2];
}

double medianOf(std::vector<double>& values)
{
    return medianOf(values.data(), values.size());
}

// How much a column's step speaks for a shift d rather than none, in units of its noise: a robust
// weight, so one wild column neither makes nor breaks a front.
double weight(double t)
{
    return std::log1p(t * t / 4);
}

double evidence(double step, double d, double noise)
{
    return weight(step / noise) - weight((step - d) / noise);
}

bool agrees(double step, double d, double noise)
{
    return std::fabs(step - d) <= std::max(AgreeShare * std::fabs(d), 2 * noise);
}

// A column tells of a shift only where the shift stands clear of its own noise: a column of
// texture carries any small shift and none.
bool tells(double d, double noise)
{
    return std::fabs(d) >= 3 * noise;
}

// Further from a shift than any column that carries it: a broken block's step, or none.
bool farFrom(double step, double d, double noise)
{
    return std::fabs(step - d) > std::max(FarShare * std::fabs(d), 3 * noise);
}

// Whether a stretch of columns carries a shift: most of it tells, and nearly all that tells carries it.
bool carried(int agreeing, int telling, int columns)
{
    return telling >= MustTell * columns && agreeing >= MustAgree * telling;
}

bool standsOut(double step, double d, double noise)
{
    return std::fabs(step) > StandsOut * noise && !agrees(step, d, noise);
}

struct Plane
{
    int width = 0, height = 0;         // in blocks
    int unitWidth = 1, unitHeight = 1; // blocks of this component in one MCU
    double noiseFloor = 0.5;
    std::vector<double> down;          // the step at each edge below a block row, less the slopes either side
    std::vector<double> across;        // the same at each edge right of a block

    double stepBelow(int row, int column) const { return down[size_t(row) * size_t(width) + size_t(column)]; }

    // Whether the edge right of a block breaks its row where the rows above and below do not.
    bool breaksSideways(int row, int column) const
    {
        double around[2 * NoiseRows];
        size_t count = 0;
        for (int other = std::max(0, row - NoiseRows); other <= std::min(height - 1, row + NoiseRows); ++other)
            if (std::abs(other - row) > 1)
                around[count++] = std::fabs(across[size_t(other) * size_t(width) + size_t(column)]);
        const double noise = std::max(noiseFloor, 1.5 * medianOf(around, count));
        return std::fabs(across[size_t(row) * size_t(width) + size_t(column)]) > BreaksSideways * noise;
    }
};

// The means of the two rows (or columns) at each edge of a block, from its coefficients: a row's
// mean needs only the vertical frequencies, a column's the horizontal ones.
constexpr int EdgeMeans = 4;        // the first two rows and the last two
constexpr int EdgeRows[EdgeMeans] = {0, 1, DCTSIZE - 2, DCTSIZE - 1};

struct Means
{
    double basis[EdgeMeans][DCTSIZE];

    Means()
    {
        for (int e = 0; e < EdgeMeans; ++e)
            for (int v = 0; v < DCTSIZE; ++v)
                basis[e][v] = (v ? 1.0 : 1 / std::sqrt(2.0)) * std::cos((2 * EdgeRows[e] + 1) * v * std::numbers::pi / 16)
                              / (4 * std::sqrt(2.0));
    }

    void of(const JCOEF* block, const UINT16* steps, int stride, double level, float* out) const
    {
        double f[DCTSIZE];
        for (int k = 0; k < DCTSIZE; ++k)
            f[k] = double(block[k * stride]) * steps[k * stride] / level;
        for (int e = 0; e < EdgeMeans; ++e) {
            double sum = 0;
            for (int k = 0; k < DCTSIZE; ++k)
                sum += basis[e][k] * f[k];
            out[e] = float(sum);
        }
    }
};

// The step across an edge between two blocks, less what the slopes on either side make.
double stepBeyondSlopes(const float* before, const float* after)
{
    const double slope = ((before[3] - before[2]) + (after[1] - after[0])) / 2;
    return after[0] - before[3] - slope;
}

Plane planeOf(j_decompress_ptr info, jvirt_barray_ptr array, const jpeg_component_info& component, bool interleaved)
{
    static const Means means;
    Plane plane;
    plane.width = int(component.width_in_blocks);
    plane.height = int(component.height_in_blocks);
    plane.unitWidth = interleaved ? component.h_samp_factor : 1;
    plane.unitHeight = interleaved ? component.v_samp_factor : 1;
    const double level = double(1 << (info->data_precision - 8));
    const UINT16* steps = component.quant_table->quantval;
    // A shift smaller than a sixteenth of the DC's quantisation step can not be coded.
    plane.noiseFloor = std::max(0.5, steps[0] / level / 16);
    const size_t blocks = size_t(plane.width) * size_t(plane.height);
    std::vector<float> rows(blocks * EdgeMeans), columns(blocks * EdgeMeans);
    for (int y = 0; y < plane.height; ++y) {
        JBLOCKARRAY line = info->mem->access_virt_barray(reinterpret_cast<j_common_ptr>(info), array, JDIMENSION(y), 1, FALSE);
        for (int x = 0; x < plane.width; ++x) {
            const size_t at = (size_t(y) * size_t(plane.width) + size_t(x)) * EdgeMeans;
            means.of(line[0][x], steps, DCTSIZE, level, &rows[at]);
            means.of(line[0][x], steps, 1, level, &columns[at]);
        }
    }
    const auto block = [&plane](std::vector<float>& means, int x, int y) {
        return &means[(size_t(y) * size_t(plane.width) + size_t(x)) * EdgeMeans];
    };
    plane.down.assign(size_t(std::max(plane.height - 1, 0)) * size_t(plane.width), 0);
    for (int y = 0; y + 1 < plane.height; ++y)
        for (int x = 0; x < plane.width; ++x)
            plane.down[size_t(y) * size_t(plane.width) + size_t(x)] = stepBeyondSlopes(block(rows, x, y), block(rows, x, y + 1));
    plane.across.assign(blocks, 0);
    for (int y = 0; y < plane.height; ++y)
        for (int x = 0; x + 1 < plane.width; ++x)
            plane.across[size_t(y) * size_t(plane.width) + size_t(x)] = stepBeyondSlopes(block(columns, x, y), block(columns, x + 1, y));
    return plane;
}

// The components whose DC one scan coded, with that scan's MCUs.
struct Group
{
    std::vector<Plane> planes;
    int mcusAcross = 0, mcuRows = 0;

    // Whether MCU row `row` breaks sideways somewhere at the edges of MCUs first..last.
    bool breaksSideways(int row, int first, int last) const
    {
        for (const Plane& plane : planes)
            for (int y = row * plane.unitHeight; y < std::min(plane.height, (row + 1) * plane.unitHeight); ++y)
                for (int x = std::max(0, first * plane.unitWidth - 1); x <= std::min(plane.width - 2, last * plane.unitWidth - 1); ++x)
                    if (plane.breaksSideways(y, x))
                        return true;
        return false;
    }

    bool shifted() const;
};

// One band: the block edges above MCU row R (upper) and above row R + 1 (lower), per column, with
// each column's noise from the edges around them, worked out only for a band with a shift to try.
struct Band
{
    std::vector<double> upper, lower, noise;
    bool hasLower = false;
    const Plane* plane = nullptr;
    int u = 0, l = 0;

    bool read(const Plane& of, int row)
    {
        plane = &of;
        u = row * of.unitHeight - 1;
        l = (row + 1) * of.unitHeight - 1;
        if (u < 0 || u + 1 >= of.height)
            return false;
        hasLower = l + 1 < of.height;
        const size_t w = size_t(of.width);
        upper.assign(w, 0);
        lower.assign(w, 0);
        noise.clear();
        for (int x = 0; x < of.width; ++x) {
            upper[size_t(x)] = of.stepBelow(u, x);
            if (hasLower)
                lower[size_t(x)] = of.stepBelow(l, x);
        }
        return true;
    }

    void measureNoise()
    {
        if (!noise.empty())
            return;
        noise.assign(size_t(plane->width), 0);
        double around[2 * NoiseRows + 2];
        for (int x = 0; x < plane->width; ++x) {
            size_t count = 0;
            for (int b = std::max(0, u - NoiseRows); b <= std::min(plane->height - 2, l + NoiseRows); ++b)
                if (b != u && b != l && count < std::size(around))
                    around[count++] = std::fabs(plane->stepBelow(b, x));
            noise[size_t(x)] = std::max(plane->noiseFloor, 1.5 * medianOf(around, count));
        }
    }

    double median(const std::vector<double>& of, int from, int to) const
    {
        std::vector<double> part(of.begin() + std::max(0, from), of.begin() + std::min(int(of.size()), to));
        return medianOf(part);
    }
};

bool Group::shifted() const
{
    const int across = mcusAcross;
    if (across < LeastMcusAcross || mcuRows < LeastMcuRows)
        return false;
    const size_t cells = size_t(across + 1) * (MostBroken + 1);
    std::vector<double> stepped(cells), best(cells);
    for (int row = 1; row < mcuRows; ++row) {
        std::fill(stepped.begin(), stepped.end(), 0.0);
        for (const Plane& plane : planes) {
            Band band;
            if (!band.read(plane, row))
                continue;
            const int w = plane.width, unit = plane.unitWidth;
            const auto column = [unit, w](int mcu) { return std::min(mcu * unit, w); };
            std::vector<double> left(size_t(w) + 1), right(size_t(w) + 1);
            std::vector<int> leftAgree(size_t(w) + 1), rightAgree(size_t(w) + 1), leftTells(size_t(w) + 1), rightTells(size_t(w) + 1),
                out(size_t(w) + 1);

            // Stepping down a row: the lower edge carries the shift left of the broken MCUs, the
            // upper edge right of them, and each the other's side shows none.
            if (band.hasLower) {
                std::vector<double> shifts;
                for (int k : {1, 2, 4, 8, 16}) {
                    if (k > across / 2)
                        break;
                    addShift(shifts, band.median(band.lower, 0, k * unit));
                    addShift(shifts, band.median(band.upper, w - k * unit, w));
                }
                std::fill(best.begin(), best.end(), 0.0);
                if (!shifts.empty())
                    band.measureNoise();
                for (const double d : shifts) {
                    for (int x = 0; x < w; ++x) {
                        const size_t i = size_t(x);
                        const double n = band.noise[i];
                        left[i + 1] = left[i] + evidence(band.lower[i], d, n) - evidence(band.upper[i], d, n);
                        leftAgree[i + 1] = leftAgree[i] + (tells(d, n) && agrees(band.lower[i], d, n));
                        leftTells[i + 1] = leftTells[i] + tells(d, n);
                        // A broken block meets its neighbours above and below with steps of no rule: a
                        // column where either edge carries the shift is the picture's own edge.
                        out[i + 1] = out[i] + (farFrom(band.upper[i], d, n) && farFrom(band.lower[i], d, n)
                                               && (standsOut(band.upper[i], d, n) || standsOut(band.lower[i], d, n)));
                    }
                    right[size_t(w)] = 0;
                    rightAgree[size_t(w)] = 0;
                    rightTells[size_t(w)] = 0;
                    for (int x = w - 1; x >= 0; --x) {
                        const size_t i = size_t(x);
                        const double n = band.noise[i];
                        right[i] = right[i + 1] + evidence(band.upper[i], d, n) - evidence(band.lower[i], d, n);
                        rightAgree[i] = rightAgree[i + 1] + (tells(d, n) && agrees(band.upper[i], d, n));
                        rightTells[i] = rightTells[i + 1] + tells(d, n);
                    }
                    for (int first = 1; first < across - 1; ++first)
                        for (int broken = 1; broken <= MostBroken && first + broken < across; ++broken) {
                            const int a = column(first), b = column(first + broken);
                            if (a <= 0 || b >= w)
                                continue;
                            if (!carried(leftAgree[size_t(a)], leftTells[size_t(a)], a) || !carried(rightAgree[size_t(b)], rightTells[size_t(b)], w - b)
                                || out[size_t(b)] - out[size_t(a)] < MustStandOut * (b - a))
                                continue;
                            double& slot = best[size_t(first) * (MostBroken + 1) + size_t(broken)];
                            slot = std::max(slot, std::min(left[size_t(a)], right[size_t(b)]));
                        }
                }
                for (size_t i = 0; i < cells; ++i)
                    stepped[i] += best[i];
            }

        }
        for (int first = 1; first < across; ++first)
            for (int broken = 1; broken <= MostBroken && first + broken < across; ++broken)
                if (stepped[size_t(first) * (MostBroken + 1) + size_t(broken)] > ShiftedEvidence
                    && breaksSideways(row, first, first + broken))
                    return true;
    }
    return false;
}

} // namespace dcshift
} // namespace

bool DcShiftedPartWay(j_decompress_ptr info, jvirt_barray_ptr* coefficients, const bool* interleaved)
{
    // Restart markers set the DC back to none at each: a shift ends at the next marker, and the
    // decoder counts every interval's MCUs, which a loss rarely leaves whole.
    if (info->restart_interval != 0)
        return false;
    using namespace dcshift;
    const int unitAcross = info->max_h_samp_factor * DCTSIZE, unitDown = info->max_v_samp_factor * DCTSIZE;
    Group together;
    together.mcusAcross = int((info->image_width + JDIMENSION(unitAcross) - 1) / JDIMENSION(unitAcross));
    together.mcuRows = int((info->image_height + JDIMENSION(unitDown) - 1) / JDIMENSION(unitDown));
    for (int c = 0; c < info->num_components; ++c) {
        const jpeg_component_info& component = info->comp_info[c];
        if (!component.quant_table)
            return false;
        if (interleaved[c]) {
            together.planes.push_back(planeOf(info, coefficients[c], component, true));
            continue;
        }
        Group alone;
        alone.planes.push_back(planeOf(info, coefficients[c], component, false));
        alone.mcusAcross = alone.planes.back().width;
        alone.mcuRows = alone.planes.back().height;
        if (alone.shifted())
            return true;
    }
    return !together.planes.empty() && together.shifted();
}
