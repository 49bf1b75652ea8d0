/*
 * Makes reproducible files from a seeded generator and compares two files in 1 MiB blocks, so
 * large files never sit in memory whole.
 */
#pragma once

// Files for the benchmarks: generated noise, and a byte-for-byte comparison.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

namespace ferrily::bench {

inline void writeNoise(const std::filesystem::path& path, std::uint64_t size, unsigned seed) {
    std::mt19937_64 generator(seed);
    std::vector<std::uint64_t> block(1 << 17);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::uint64_t left = size;
    while (left > 0) {
        for (auto& word : block)
            word = generator();
        // The block holds 131,072 words, or 1,048,576 bytes; a size of 1,500,000 writes one full
        // block and then 451,424 bytes.
        const std::uint64_t now = std::min<std::uint64_t>(left, block.size() * 8);
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(now));
        left -= now;
    }
}

inline bool sameFiles(const std::filesystem::path& a, const std::filesystem::path& b) {
    if (std::filesystem::file_size(a) != std::filesystem::file_size(b))
        return false;
    std::ifstream x(a, std::ios::binary);
    std::ifstream y(b, std::ios::binary);
    std::vector<char> p(1 << 20);
    std::vector<char> q(1 << 20);
    // A short last read sets the stream's fail bit and ends the loop, but gcount still covers its
    // bytes, so the tail is compared first.
    while (x && y) {
        x.read(p.data(), static_cast<std::streamsize>(p.size()));
        y.read(q.data(), static_cast<std::streamsize>(q.size()));
        if (x.gcount() != y.gcount() || !std::equal(p.begin(), p.begin() + x.gcount(), q.begin()))
            return false;
    }
    return true;
}

} // namespace ferrily::bench
