// Memory blocks with an inaccessible page right behind them (or right before
// them), so that a write or read past the block's end (or before its start)
// faults at once instead of passing unnoticed.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

struct GuardedBlock {
    unsigned char* data = nullptr;
    std::size_t bytes = 0;
    unsigned char* map = nullptr;
    std::size_t map_bytes = 0;

    // guard_before: the block starts right after a guard page; otherwise it
    // ends right before one.
    explicit GuardedBlock(std::size_t size, bool guard_before = false) : bytes(size) {
        const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        const std::size_t body = (size + page - 1) / page * page;
        map_bytes = body + 2 * page;
        void* m = mmap(nullptr, map_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED) return;
        map = static_cast<unsigned char*>(m);
        mprotect(map, page, PROT_NONE);
        mprotect(map + page + body, page, PROT_NONE);
        data = guard_before ? map + page : map + page + body - size;
    }
    ~GuardedBlock() {
        if (map != nullptr) munmap(map, map_bytes);
    }
    GuardedBlock(const GuardedBlock&) = delete;
    GuardedBlock& operator=(const GuardedBlock&) = delete;
};
