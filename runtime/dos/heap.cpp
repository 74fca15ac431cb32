// The heap under operator new and delete, the aligned forms too.
//
// The heap is the part of the data segment between the zeroed data and the
// stack (__heap_start and __heap_end of the linker script): blocks in
// address order, each with a header that holds its size and whether it is
// in use, found first fit. The free blocks are also a list in address
// order, each holding the next after its header; a block given back is
// joined with free neighbours at once, so that the list holds whole free
// stretches and the search passes over no block in use. Strings, channels
// and the platform's tables all live here, in the one 64 KB segment.
//
// Memory that runs out is never answered with a message of this library's
// own: the handler that std::set_new_handler installed is called (the
// runtime's raises the error that the operation in progress recorded), and
// without one the run ends with exit status 7, as for "Out of memory".
#include <cstddef>
#include <cstdint>
#include <new>

#include "dos_side.h"

extern "C" char __heap_start[], __heap_end[];

namespace {

constexpr std::uint32_t in_use = 1;
constexpr std::uint32_t header_size = 4;
constexpr std::uint32_t smallest_block = 8;  // a header and the least that is worth splitting off
constexpr int out_of_memory_status = 7;

std::new_handler installed_handler = nullptr;
bool heap_ready = false;
char* first_free = nullptr;

std::uint32_t& header(char* block) { return *reinterpret_cast<std::uint32_t*>(block); }
std::uint32_t size_of(char* block) { return header(block) & ~in_use; }
// A free block's successor in the list, after its header.
char*& next_free(char* block) { return *reinterpret_cast<char**>(block + header_size); }

void make_heap()
{
    header(__heap_start) = static_cast<std::uint32_t>(__heap_end - __heap_start);
    next_free(__heap_start) = nullptr;
    first_free = __heap_start;
    heap_ready = true;
}

void* take(std::size_t wanted)
{
    if (!heap_ready)
        make_heap();
    if (wanted > 0xFFF0)
        return nullptr;
    std::uint32_t need = (static_cast<std::uint32_t>(wanted) + header_size + 3) & ~3u;
    if (need < smallest_block)
        need = smallest_block;
    for (char** link = &first_free; char* block = *link; link = &next_free(block)) {
        std::uint32_t size = header(block);
        if (size < need)
            continue;
        if (size - need >= smallest_block) {
            char* rest = block + need;
            header(rest) = size - need;
            next_free(rest) = next_free(block);
            *link = rest;
            size = need;
        } else {
            *link = next_free(block);
        }
        header(block) = size | in_use;
        return block + header_size;
    }
    return nullptr;
}

void give_back(void* pointer)
{
    if (!pointer)
        return;
    char* block = static_cast<char*>(pointer) - header_size;
    std::uint32_t size = size_of(block);
    char* before = nullptr;
    char* after = first_free;
    while (after && after < block) {
        before = after;
        after = next_free(after);
    }
    if (after == block + size) {
        size += header(after);
        after = next_free(after);
    }
    if (before && before + header(before) == block) {
        header(before) += size;
        next_free(before) = after;
        return;
    }
    header(block) = size;
    next_free(block) = after;
    if (before)
        next_free(before) = block;
    else
        first_free = block;
}

[[noreturn]] void end_out_of_memory()
{
    hand_back_machine();
    dos_registers call;
    call.eax = 0x4C00 | out_of_memory_status;
    dos_int21(&call);
    __builtin_unreachable();
}

void* allocate(std::size_t size)
{
    for (;;) {
        if (void* pointer = take(size))
            return pointer;
        std::new_handler handler = installed_handler;
        if (!handler)
            end_out_of_memory();
        handler();
    }
}

// An aligned block keeps the start of the block it was cut from just before it.
void* allocate_aligned(std::size_t size, std::align_val_t alignment)
{
    std::size_t align = static_cast<std::size_t>(alignment);
    if (align <= 4)
        return allocate(size);
    char* raw = static_cast<char*>(allocate(size + align + sizeof(void*)));
    std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(raw) + sizeof(void*) + align - 1) & ~(align - 1);
    reinterpret_cast<char**>(start)[-1] = raw;
    return reinterpret_cast<void*>(start);
}

void give_back_aligned(void* pointer, std::align_val_t alignment)
{
    if (!pointer)
        return;
    if (static_cast<std::size_t>(alignment) <= 4)
        give_back(pointer);
    else
        give_back(static_cast<char**>(pointer)[-1]);
}

}  // namespace

// The failure of an allocation that the standard headers report with an
// exception elsewhere (a string or vector that cannot grow).
[[noreturn]] void allocation_failed()
{
    if (std::new_handler handler = installed_handler)
        handler();
    end_out_of_memory();
}

std::new_handler std::set_new_handler(std::new_handler handler) noexcept
{
    std::new_handler previous = installed_handler;
    installed_handler = handler;
    return previous;
}

std::new_handler std::get_new_handler() noexcept { return installed_handler; }

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) { return allocate_aligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return allocate_aligned(size, alignment); }
void operator delete(void* pointer) noexcept { give_back(pointer); }
void operator delete[](void* pointer) noexcept { give_back(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { give_back(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { give_back(pointer); }
void operator delete(void* pointer, std::align_val_t alignment) noexcept { give_back_aligned(pointer, alignment); }
void operator delete[](void* pointer, std::align_val_t alignment) noexcept { give_back_aligned(pointer, alignment); }
void operator delete(void* pointer, std::size_t, std::align_val_t alignment) noexcept
{
    give_back_aligned(pointer, alignment);
}
void operator delete[](void* pointer, std::size_t, std::align_val_t alignment) noexcept
{
    give_back_aligned(pointer, alignment);
}
