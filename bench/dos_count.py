#!/usr/bin/python3
"""Exact instruction counts of one run of a DOS build's program, by function.

    bench/dos_count.py [options] EXE ELF DRIVE_C DIRECTORY

EXE is the program (build-dos/bin/DUVINER.EXE), ELF the same program before
it was cut to the .EXE (build-dos/elf/DUVINER.elf), DRIVE_C a folder that
stands for drive C:, DIRECTORY the current directory on it ("MISC"). The
run changes the files under DRIVE_C as a run under DOS would.

The program runs in a 16-bit x86 emulator (Debian's python3-unicorn, which
apt-get installs) on a small DOS of this script's own: the interrupt 21h
and 10h functions that the programs call, on the files of DRIVE_C. Every
instruction is counted, each repetition of a string instruction too, so
the counts are what DOSBox's fixed cycles charge for the program's own
code. DOSBox also charges about 4 cycles for each byte that a read or a
write of a file moves: the script prints those bytes and the cycles they
add. bench/dos_run.sh gives the ratios; this tells where they come from.

Options:
  --top N      the N functions that cost most (default 40)
  --tree N     the calls as a tree, with each function's own and its
               callees' instructions, down to N instructions
  --depth N    the tree down to depth N only
  --lines      by the innermost function and line of the source, from the
               ELF's line table (a build with -g in its flags)
  --calls      how often each function was entered, with its cost a call
"""
import argparse
import bisect
import collections
import fnmatch
import os
import struct
import subprocess
import sys

from unicorn import Uc, UC_ARCH_X86, UC_MODE_16, UC_HOOK_CODE, UC_HOOK_INTR
from unicorn.x86_const import (UC_X86_REG_AX, UC_X86_REG_BX, UC_X86_REG_CX, UC_X86_REG_CS, UC_X86_REG_DI,
                               UC_X86_REG_DS, UC_X86_REG_DX, UC_X86_REG_EFLAGS, UC_X86_REG_ES, UC_X86_REG_ESP,
                               UC_X86_REG_IP, UC_X86_REG_SI, UC_X86_REG_SP, UC_X86_REG_SS)

options = argparse.ArgumentParser(description=__doc__.split('\n')[0])
options.add_argument('exe')
options.add_argument('elf')
options.add_argument('drive_c')
options.add_argument('directory')
options.add_argument('--top', type=int, default=40)
options.add_argument('--tree', type=int, default=0)
options.add_argument('--depth', type=int, default=99)
options.add_argument('--lines', action='store_true')
options.add_argument('--calls', action='store_true')
args = options.parse_args()

# The load: the PSP at 1000:0, the image after it; the MZ header gives SS,
# SP and IP, CS is the load segment (the programs have no relocations).
image = open(args.exe, 'rb').read()
header = struct.unpack('<14H', image[:28])
PSP = 0x1000
LOAD = PSP + 0x10
ENVIRONMENT = 0x0F00
machine = Uc(UC_ARCH_X86, UC_MODE_16)
machine.mem_map(0, 0x100000)
machine.mem_write(LOAD * 16, image[header[4] * 16:])
machine.mem_write(ENVIRONMENT * 16, b'COMSPEC=C:\\COMMAND.COM\0PATH=C:\\\0\0\x01\0D:\\PROGRAM.EXE\0')
psp = bytearray(256)
psp[0:2] = b'\xCD\x20'
struct.pack_into('<H', psp, 2, 0xA000)
struct.pack_into('<H', psp, 0x2C, ENVIRONMENT)
psp[0x81] = 0x0D
machine.mem_write(PSP * 16, bytes(psp))
machine.reg_write(UC_X86_REG_CS, LOAD)
machine.reg_write(UC_X86_REG_IP, header[10])
machine.reg_write(UC_X86_REG_SS, LOAD + header[7])
machine.reg_write(UC_X86_REG_SP, header[8])
machine.reg_write(UC_X86_REG_DS, PSP)
machine.reg_write(UC_X86_REG_ES, PSP)

# The functions, from the ELF: code offsets are offsets in CS.
symbols = []
nm = 'llvm-nm' if subprocess.run(['which', 'llvm-nm'], capture_output=True).returncode == 0 else 'llvm-nm-14'
for row in subprocess.run([nm, '-n', '-C', '--radix=d', '--defined-only', args.elf],
                          capture_output=True, text=True, check=True).stdout.splitlines():
    parts = row.split(' ', 2)
    if len(parts) == 3 and parts[1] in 'tT':
        symbols.append((int(parts[0]), parts[2]))
starts = [address for address, _ in symbols]
entries = set(starts)


def function_at(ip):
    i = bisect.bisect_right(starts, ip) - 1
    return symbols[i][1] if i >= 0 else '(before the first function)'


def short(name):
    return name.replace('std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >',
                        'string').replace('std::basic_string_view<char, std::char_traits<char> >', 'string_view')


def register(r):
    return machine.reg_read(r)


def set_register(r, value):
    machine.reg_write(r, value)


def text_at(segment, offset):
    raw = bytes(machine.mem_read(segment * 16 + offset, 200))
    return raw[:raw.index(0)].decode('latin-1')


# The small DOS: drive C is the folder, the current directory is fixed.
files = {}
next_handle = [5]
transfer_area = [0, 0]
found_next = []
last_error = [0]
interrupts = collections.Counter()


def host_path(name):
    name = name.replace('/', '\\')
    if len(name) >= 2 and name[1] == ':':
        name = name[2:]
    if not name.startswith('\\'):
        name = '\\' + args.directory + '\\' + name
    return os.path.join(args.drive_c, *[part for part in name.split('\\') if part])


def done(error=None):
    flags = register(UC_X86_REG_EFLAGS)
    set_register(UC_X86_REG_EFLAGS, flags | 1 if error else flags & ~1)
    if error:
        set_register(UC_X86_REG_AX, error)
        last_error[0] = error


def put_found(path):
    entry = bytearray(43)
    entry[0x15] = 0x10 if os.path.isdir(path) else 0x20
    struct.pack_into('<HHI', entry, 0x16, 0, 0x5A21, os.stat(path).st_size)
    name = os.path.basename(path).upper().encode()[:12]
    entry[0x1E:0x1E + len(name)] = name
    machine.mem_write(transfer_area[0] * 16 + transfer_area[1], bytes(entry))


def interrupt(uc, number, _):
    ax, bx, cx, dx = (register(r) for r in (UC_X86_REG_AX, UC_X86_REG_BX, UC_X86_REG_CX, UC_X86_REG_DX))
    ds = register(UC_X86_REG_DS)
    ah, al = ax >> 8, ax & 0xFF
    interrupts['%02Xh %02Xh' % (number, ah)] += 1
    if number == 0x10:
        if ah == 0x0F:
            set_register(UC_X86_REG_AX, 0x5003)  # 80 columns, mode 3, page 0
            set_register(UC_X86_REG_BX, 0)
        elif ah == 0x03:
            set_register(UC_X86_REG_CX, 0x0607)
        elif ax == 0x1130:
            set_register(UC_X86_REG_DX, 24)
        return
    if number != 0x21:
        return
    done()
    if ah == 0x30:
        set_register(UC_X86_REG_AX, 0x0005)
    elif ah == 0x19:
        set_register(UC_X86_REG_AX, (ax & 0xFF00) | 2)  # C:
    elif ah == 0x47:
        machine.mem_write(ds * 16 + register(UC_X86_REG_SI), args.directory.encode() + b'\0')
    elif ah == 0x1A:
        transfer_area[:] = [ds, dx]
    elif ah == 0x4E:
        path = host_path(text_at(ds, dx))
        folder, pattern = os.path.split(path)
        if not os.path.isdir(folder):
            return done(3)
        matches = [os.path.join(folder, name) for name in sorted(os.listdir(folder))
                   if fnmatch.fnmatch(name.upper(), pattern.upper().replace('*.*', '*'))]
        if not matches:
            return done(2)
        found_next[:] = matches[1:]
        put_found(matches[0])
    elif ah == 0x4F:
        if not found_next:
            return done(18)
        put_found(found_next.pop(0))
    elif ah in (0x3C, 0x3D, 0x5B):
        path = host_path(text_at(ds, dx))
        if ah == 0x5B and os.path.exists(path):
            return done(80)
        try:
            handle_file = open(path, 'r+b' if ah == 0x3D else 'w+b')
        except FileNotFoundError:
            return done(2 if os.path.isdir(os.path.dirname(path)) else 3)
        files[next_handle[0]] = handle_file
        set_register(UC_X86_REG_AX, next_handle[0])
        next_handle[0] += 1
    elif ah == 0x3E:
        files.pop(bx).close()
    elif ah == 0x3F:
        got = files[bx].read(cx)
        machine.mem_write(ds * 16 + dx, got)
        set_register(UC_X86_REG_AX, len(got))
        moved[0] += len(got)
    elif ah == 0x40:
        if bx in (1, 2):
            set_register(UC_X86_REG_AX, cx)
        elif cx == 0:
            files[bx].truncate()
        else:
            files[bx].write(bytes(machine.mem_read(ds * 16 + dx, cx)))
            set_register(UC_X86_REG_AX, cx)
            moved[1] += cx
    elif ah == 0x42:
        offset = cx << 16 | dx
        position = files[bx].seek(offset - (1 << 32) if offset & 0x80000000 else offset, al)
        set_register(UC_X86_REG_AX, position & 0xFFFF)
        set_register(UC_X86_REG_DX, position >> 16)
    elif ah == 0x44:
        if al == 0:
            set_register(UC_X86_REG_DX, 0x83 if bx in (0, 1) else 0x02)  # the console, a file
    elif ah == 0x43:
        if not os.path.exists(host_path(text_at(ds, dx))):
            return done(2)
        if al == 0:
            set_register(UC_X86_REG_CX, 0x20)
    elif ah == 0x41:
        path = host_path(text_at(ds, dx))
        if not os.path.exists(path):
            return done(2)
        os.remove(path)
    elif ah == 0x56:
        source = host_path(text_at(ds, dx))
        target = host_path(text_at(register(UC_X86_REG_ES), register(UC_X86_REG_DI)))
        if os.path.exists(target):
            return done(5)
        os.rename(source, target)
    elif ah == 0x59:
        set_register(UC_X86_REG_AX, last_error[0])
    elif ah == 0x33:
        set_register(UC_X86_REG_DX, 0)
    elif ah == 0x35:
        set_register(UC_X86_REG_BX, 0)
        set_register(UC_X86_REG_ES, 0)
    elif ah == 0x4C:
        print('exit status', al, file=sys.stderr)
        uc.emu_stop()
    elif ah not in (0x06, 0x0D, 0x0E, 0x25, 0x3B, 0x5C, 0x68):
        print('dos_count.py: function %04Xh is not in this small DOS' % ax, file=sys.stderr)
        uc.emu_stop()


# The count: by the instruction's function, and for the tree by the calls
# that stand open, known by the stack pointer at each function's entry.
own = collections.Counter()
by_address = collections.Counter()
called = collections.Counter()
tree = collections.Counter()
open_calls = []
total = [0]
moved = [0, 0]  # bytes read from files, bytes written to them
code_base = LOAD * 16


def step(uc, address, size, _):
    ip = address - code_base
    sp = register(UC_X86_REG_ESP) & 0xFFFF
    while open_calls and open_calls[-1][1] < sp:
        open_calls.pop()
    if ip in entries:
        open_calls.append((function_at(ip), sp))
        called[open_calls[-1][0]] += 1
    own[function_at(ip)] += 1
    by_address[ip] += 1
    total[0] += 1
    tree[tuple(name for name, _ in open_calls)] += 1


machine.hook_add(UC_HOOK_INTR, interrupt)
machine.hook_add(UC_HOOK_CODE, step)
machine.emu_start(code_base + header[10], 0xFFFFF, count=20_000_000)

inclusive = collections.Counter()
for path, count in tree.items():
    for name in set(path):
        inclusive[name] += count
for name, count in own.items():
    if not any(name in path for path in tree if path):
        inclusive[name] = max(inclusive[name], count)

print('%d instructions' % total[0])
# DOSBox charges about 4 cycles for each byte that a read or write of a file moves.
print('%d bytes read, %d written: about %d cycles more under DOSBox' % (moved[0], moved[1], 4 * sum(moved)))
print('interrupts:', ', '.join('%s %d' % item for item in sorted(interrupts.items())))
print('in the function itself:')
for name, count in own.most_common(args.top):
    print('%8d  %s' % (count, short(name)[:150]))
print('in the function and what it called:')
for name, count in inclusive.most_common(args.top):
    print('%8d  %s' % (count, short(name)[:150]))

if args.calls:
    print('calls:')
    for name, count in sorted(called.items(), key=lambda item: -inclusive[item[0]])[:args.top]:
        print('%5d calls %8d in all %7d a call  %s' % (count, inclusive[name], inclusive[name] // count,
                                                        short(name)[:110]))

if args.tree:
    node = collections.Counter()
    for path, count in tree.items():
        for k in range(1, len(path) + 1):
            node[path[:k]] += count
    children = collections.defaultdict(list)
    for path in node:
        children[path[:-1]].append(path)

    def show(path, depth):
        for child in sorted(children[path], key=lambda p: -node[p]):
            if node[child] >= args.tree and depth <= args.depth:
                print('%s%7d %s' % ('  ' * depth, node[child], short(child[-1])[:110]))
                show(child, depth + 1)
    print('tree:')
    show((), 0)

if args.lines:
    addresses = sorted(by_address)
    symbolizer = 'llvm-symbolizer' if subprocess.run(['which', 'llvm-symbolizer'],
                                                      capture_output=True).returncode == 0 else 'llvm-symbolizer-14'
    answer = subprocess.run([symbolizer, '--inlines', '--obj=' + args.elf],
                            input='\n'.join(hex(a) for a in addresses) + '\n', capture_output=True, text=True).stdout
    innermost = collections.Counter()
    lines = collections.Counter()
    for address, block in zip(addresses, answer.strip('\n').split('\n\n')):
        rows = block.split('\n')
        where = rows[1] if len(rows) > 1 else '?'
        innermost[short(rows[0])] += by_address[address]
        lines[where.rsplit(':', 1)[0] + '  ' + short(rows[0])[:60]] += by_address[address]
    print('by the innermost function of the source:')
    for name, count in innermost.most_common(args.top):
        print('%8d  %s' % (count, name[:140]))
    print('by the line of the source:')
    for name, count in lines.most_common(args.top):
        print('%8d  %s' % (count, name[:160]))
