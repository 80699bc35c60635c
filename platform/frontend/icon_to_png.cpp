// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// Build step: the program's icon as the PNG files desktops look for, at any
// size. Reads the icon's XPM, scales it (nearest pixel when growing, the
// average of the covered pixels when shrinking) and writes an RGBA PNG.
// Usage: icon_to_png SIZE FILE
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "vantrel_icon.xpm"

namespace {

// The XPM compiled into the program passes through readXpm, scale and encodePng in turn, and main
// writes the resulting bytes. Channels stay doubles from 0 to 255 on the way, so rounding happens
// once, as the rows are packed. encodePng hands those rows to zlibStored and frames the parts with
// chunk, which relies on put32 and crc32.
struct Rgba {
    double r = 0, g = 0, b = 0, a = 0;
};

struct Image {
    int width = 0, height = 0;
    std::vector<Rgba> pixels;
    Rgba &at(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

Image readXpm(const char *const *xpm) {
    Image image;
    int colours = 0, perPixel = 0;
    std::sscanf(xpm[0], "%d %d %d %d", &image.width, &image.height, &colours, &perPixel);
    std::map<std::string, Rgba> palette;
    for (int i = 1; i <= colours; ++i) {
        std::string line = xpm[i];
        std::string key = line.substr(0, size_t(perPixel));
        Rgba colour;
        // Without a '#' the colour keeps its zeros, alpha included, and so is transparent; #FF8000
        // gives 255, 128, 0 with alpha 255.
        size_t hash = line.find('#');
        if (hash != std::string::npos) {
            unsigned value = unsigned(std::strtoul(line.c_str() + hash + 1, nullptr, 16));
            colour = {double(value >> 16 & 0xFF), double(value >> 8 & 0xFF), double(value & 0xFF), 255};
        }
        palette[key] = colour;
    }
    image.pixels.resize(size_t(image.width) * size_t(image.height));
    // Rows follow the header and the colour lines; a key the palette lacks becomes a transparent
    // pixel.
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            image.at(x, y) = palette[std::string(xpm[1 + colours + y] + x * perPixel, size_t(perPixel))];
    return image;
}

Image scale(Image &source, int size) {
    Image out;
    out.width = out.height = size;
    out.pixels.resize(size_t(size) * size_t(size));
    double step = double(source.width) / size;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            if (step <= 1) {
                out.at(x, y) = source.at(int(x * step), int(y * step));
                continue;
            }
            // Colours weighted by their coverage, so transparent pixels do
            // not darken the edges.
            Rgba sum;
            double covered = 0;
            // Whole source pixels only: from 48 to 32 the step is 1.5, so x = 0 covers pixel 0 and
            // x = 1 covers pixels 1 and 2. A step above 1 leaves no block empty.
            for (int sy = int(y * step); sy < int((y + 1) * step); ++sy)
                for (int sx = int(x * step); sx < int((x + 1) * step); ++sx) {
                    const Rgba &p = source.at(sx, sy);
                    sum.r += p.r * p.a;
                    sum.g += p.g * p.a;
                    sum.b += p.b * p.a;
                    sum.a += p.a;
                    covered += 1;
                }
            Rgba &p = out.at(x, y);
            // One opaque pixel among three transparent ones keeps its full colour and gets alpha
            // 255 / 4 = 63.75. With no alpha at all the pixel stays zero, which avoids dividing by
            // zero.
            if (sum.a > 0)
                p = {sum.r / sum.a, sum.g / sum.a, sum.b / sum.a, sum.a / covered};
        }
    return out;
}

// Works low bit first: 0u - (crc & 1) is all ones or zero, so the constant is mixed in only when
// the bit shifted out was 1.
uint32_t crc32(const uint8_t *data, size_t size, uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = crc >> 1 ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// High byte first, as PNG and the zlib checksum need: 258 becomes 0, 0, 1, 2.
void put32(std::vector<uint8_t> &out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}

// The length counts the data alone, but the CRC covers the type too, so an empty IEND still has a
// CRC over four bytes.
void chunk(std::vector<uint8_t> &png, const char *type, const std::vector<uint8_t> &data) {
    put32(png, uint32_t(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    put32(png, crc32(body.data(), body.size()));
}

// A zlib stream of stored (uncompressed) blocks: small icons need no more.
std::vector<uint8_t> zlibStored(const std::vector<uint8_t> &raw) {
    std::vector<uint8_t> out{0x78, 0x01};
    size_t done = 0;
    do {
        // A stored block's length has 16 bits: the 262400 raw bytes of a 256 by 256 icon make four
        // full blocks and a last one of 260.
        size_t n = std::min<size_t>(raw.size() - done, 65535);
        out.push_back(done + n == raw.size() ? 1 : 0);
        out.push_back(uint8_t(n));
        out.push_back(uint8_t(n >> 8));
        out.push_back(uint8_t(~n));
        out.push_back(uint8_t(~n >> 8));
        out.insert(out.end(), raw.begin() + long(done), raw.begin() + long(done + n));
        done += n;
    } while (done < raw.size());
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put32(out, b << 16 | a);
    return out;
}

std::vector<uint8_t> encodePng(Image &image) {
    std::vector<uint8_t> raw;
    for (int y = 0; y < image.height; ++y) {
        raw.push_back(0); // no filter
        for (int x = 0; x < image.width; ++x) {
            const Rgba &p = image.at(x, y);
            // Values stay within 0 to 255, so adding 0.5 rounds without overflowing the byte:
            // 63.75 becomes 64.
            for (double v : {p.r, p.g, p.b, p.a})
                raw.push_back(uint8_t(v + 0.5));
        }
    }
    std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    put32(header, uint32_t(image.width));
    put32(header, uint32_t(image.height));
    header.insert(header.end(), {8, 6, 0, 0, 0}); // 8-bit RGBA
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", zlibStored(raw));
    chunk(png, "IEND", {});
    return png;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3 || std::atoi(argv[1]) <= 0) {
        std::fprintf(stderr, "usage: icon_to_png SIZE FILE\n");
        return 2;
    }
    Image icon = readXpm(vantrel_icon_xpm);
    Image scaled = scale(icon, std::atoi(argv[1]));
    std::vector<uint8_t> png = encodePng(scaled);
    FILE *out = std::fopen(argv[2], "wb");
    // fclose is checked too, as buffered bytes may fail to be written only then.
    if (!out || std::fwrite(png.data(), 1, png.size(), out) != png.size() || std::fclose(out) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
