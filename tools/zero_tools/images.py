"""The executables of both targets as the symbolizer needs them: their code, their symbols, the
debug file they name and the DWARF it holds. ELF (the Linux port) is read with pyelftools'
ELFFile; PE (zero.exe) by the few structures below, its DWARF sections handed to pyelftools'
DWARFInfo as they are.
"""

import io
import struct
import zlib
from contextlib import contextmanager
from dataclasses import dataclass
from pathlib import Path

from zero_tools import elftools_path  # noqa: F401  (before pyelftools)
import elftools
from elftools.dwarf.dwarfinfo import DebugSectionDescriptor, DWARFInfo, DwarfConfig
from elftools.elf.constants import SH_FLAGS
from elftools.elf.elffile import ELFFile


class ImageError(Exception):
    pass


# What reading a file that is cut short or damaged raises. pyelftools reads nothing but the
# file, so whatever it raises says the file is damaged: its own errors, its checks (an
# assertion, a table entry that is not there), a section that the file lacks. The reads of
# bytes here raise the errors below.
OWN_READ_ERRORS = (struct.error, IndexError, ValueError)
PYELFTOOLS_FOLDER = Path(elftools.__file__).resolve().parent


def raised_by_pyelftools(error: Exception) -> bool:
    """Whether the error passed through pyelftools' code on its way out."""
    trace = error.__traceback__
    while trace is not None:
        if Path(trace.tb_frame.f_code.co_filename).resolve().is_relative_to(PYELFTOOLS_FOLDER):
            return True
        trace = trace.tb_next
    return False


@contextmanager
def reading(path: Path):
    """Turns what reading a cut-short or damaged file raises into one ImageError naming it."""
    try:
        yield
    except Exception as error:
        if not isinstance(error, OWN_READ_ERRORS) and not raised_by_pyelftools(error):
            raise
        detail = f"{type(error).__name__}: {error}" if str(error) else type(error).__name__
        raise ImageError(f"{path} is cut short or damaged ({detail})") from None


@dataclass
class Section:
    name: str
    address: int  # where it is loaded
    size: int
    code: bool
    data: bytes  # empty when the file holds no contents for it (a debug file's code)


@dataclass(frozen=True)
class Symbol:
    address: int
    name: str


class Image:
    """One file of either format: its sections, its symbols in code, its DWARF."""

    format = ""
    # How the format's symbol names differ from the source's: COFF puts an underscore first.
    symbol_prefix = ""

    def __init__(self, path: Path, data: bytes):
        self.path = path
        self.data = data
        self.sections: list[Section] = []

    def section(self, name: str) -> Section | None:
        return next((section for section in self.sections if section.name == name), None)

    def code_ranges(self) -> list[tuple[int, int]]:
        return [(s.address, s.address + s.size) for s in self.sections if s.code]

    def code_bytes(self, start: int, end: int) -> bytes | None:
        """The bytes of code from start up to end, or None where the file holds none."""
        for section in self.sections:
            if section.code and section.data and section.address <= start \
                    and end <= section.address + len(section.data):
                return section.data[start - section.address : end - section.address]
        return None

    def has_dwarf(self) -> bool:
        return self.section(".debug_info") is not None

    def symbols(self) -> list[Symbol]:
        raise NotImplementedError

    def dwarf(self) -> DWARFInfo:
        raise NotImplementedError


class ElfImage(Image):
    format = "ELF"

    def __init__(self, path: Path, data: bytes):
        super().__init__(path, data)
        self.elf = ELFFile(io.BytesIO(data))
        for section in self.elf.iter_sections():
            flags = section["sh_flags"]
            if not flags & SH_FLAGS.SHF_ALLOC and not section.name.startswith(".debug") \
                    and section.name != ".gnu_debuglink":
                continue
            contents = b"" if section["sh_type"] == "SHT_NOBITS" else section.data()
            self.sections.append(Section(
                section.name, section["sh_addr"], section["sh_size"],
                bool(flags & SH_FLAGS.SHF_EXECINSTR and flags & SH_FLAGS.SHF_ALLOC), contents))

    def symbols(self) -> list[Symbol]:
        table = self.elf.get_section_by_name(".symtab")
        if table is None:
            return []
        code_sections = {index for index, section in enumerate(self.elf.iter_sections())
                         if section["sh_flags"] & SH_FLAGS.SHF_EXECINSTR}
        return [Symbol(symbol["st_value"], symbol.name) for symbol in table.iter_symbols()
                # Local labels (".L12") only mark places inside a function.
                if symbol.name and not symbol.name.startswith(".")
                and symbol["st_info"]["type"] in ("STT_FUNC", "STT_NOTYPE")
                and symbol["st_shndx"] in code_sections]

    def dwarf(self) -> DWARFInfo:
        return self.elf.get_dwarf_info(relocate_dwarf_sections=False)


# The PE structures read here, as the PE format lays them out: the offset of the PE
# signature at 0x3C, the COFF file header behind it, the optional header's image base, the
# section table and the COFF symbol table with the string table behind it.
PE_SIGNATURE_OFFSET = 0x3C
COFF_HEADER = struct.Struct("<HHIIIHH")
SECTION_HEADER = struct.Struct("<8sIIIIIIHHI")
SYMBOL_RECORD = struct.Struct("<8sIhHBB")
PE32_MAGIC = 0x10B
IMAGE_SCN_CNT_CODE = 0x00000020
IMAGE_SCN_MEM_EXECUTE = 0x20000000
COFF_EXTERNAL, COFF_STATIC, COFF_WEAK_EXTERNAL = 2, 3, 105


def is_pe(data: bytes) -> bool:
    if data[:2] != b"MZ" or len(data) < PE_SIGNATURE_OFFSET + 4:
        return False
    offset = int.from_bytes(data[PE_SIGNATURE_OFFSET : PE_SIGNATURE_OFFSET + 4], "little")
    return data[offset : offset + 4] == b"PE\0\0"


class PeImage(Image):
    format = "PE"
    symbol_prefix = "_"

    def __init__(self, path: Path, data: bytes):
        super().__init__(path, data)
        header = int.from_bytes(data[PE_SIGNATURE_OFFSET : PE_SIGNATURE_OFFSET + 4], "little") + 4
        (_, section_count, _, self.symbol_table, self.symbol_count, optional_size,
         _) = COFF_HEADER.unpack_from(data, header)
        optional = header + COFF_HEADER.size
        if struct.unpack_from("<H", data, optional)[0] != PE32_MAGIC:
            raise ImageError(f"{path} is not a 32-bit PE image")
        self.image_base = struct.unpack_from("<I", data, optional + 28)[0]
        strings = self.symbol_table + self.symbol_count * SYMBOL_RECORD.size
        self.string_table = data[strings:] if self.symbol_table else b""
        table = optional + optional_size
        for index in range(section_count):
            header = table + index * SECTION_HEADER.size
            (raw_name, virtual_size, virtual_address, raw_size, raw_pointer, _, _, _, _,
             characteristics) = SECTION_HEADER.unpack_from(data, header)
            name = self._name(raw_name)
            size = virtual_size or raw_size
            contents = data[raw_pointer : raw_pointer + min(size, raw_size)] if raw_pointer else b""
            code = bool(characteristics & (IMAGE_SCN_CNT_CODE | IMAGE_SCN_MEM_EXECUTE))
            self.sections.append(
                Section(name, self.image_base + virtual_address, size, code, contents))

    def _string(self, offset: int) -> str:
        end = self.string_table.index(b"\0", offset)
        return self.string_table[offset:end].decode("utf-8", "replace")

    def _name(self, raw: bytes) -> str:
        # A name longer than eight bytes is "/offset" into the string table.
        if raw.startswith(b"/") and raw[1:].rstrip(b"\0").isdigit():
            return self._string(int(raw[1:].rstrip(b"\0")))
        return raw.rstrip(b"\0").decode("utf-8", "replace")

    def symbols(self) -> list[Symbol]:
        found = []
        index = 0
        while index < self.symbol_count:
            (raw_name, value, section_number, _, storage_class,
             aux_count) = SYMBOL_RECORD.unpack_from(
                 self.data, self.symbol_table + index * SYMBOL_RECORD.size)
            index += 1 + aux_count
            if raw_name[:4] == b"\0\0\0\0":
                name = self._string(int.from_bytes(raw_name[4:], "little"))
            else:
                name = raw_name.rstrip(b"\0").decode("utf-8", "replace")
            if storage_class not in (COFF_EXTERNAL, COFF_STATIC, COFF_WEAK_EXTERNAL) \
                    or not 0 < section_number <= len(self.sections):
                continue
            section = self.sections[section_number - 1]
            # Section symbols (".text$name") only repeat the address of what they hold.
            if section.code and name and not name.startswith("."):
                found.append(Symbol(section.address + value, name))
        return found

    def dwarf(self) -> DWARFInfo:
        def descriptor(name):
            section = self.section(name)
            if section is None or not section.data:
                return None
            return DebugSectionDescriptor(io.BytesIO(section.data), name, 0, len(section.data), 0)

        names = ["info", "aranges", "abbrev", "frame", "str", "loc", "ranges", "line",
                 "pubtypes", "pubnames", "addr", "str_offsets", "line_str", "loclists",
                 "rnglists", "sup"]
        sections = {f"debug_{name}_sec": descriptor(f".debug_{name}") for name in names}
        return DWARFInfo(config=DwarfConfig(little_endian=True, machine_arch="x86",
                                            default_address_size=4),
                         eh_frame_sec=None, gnu_debugaltlink_sec=None, **sections)


def open_image(path: Path) -> Image:
    try:
        data = path.read_bytes()
    except OSError as error:
        raise ImageError(f"cannot read {path}: {error.strerror}")
    with reading(path):
        if data[:4] == b"\x7fELF":
            return ElfImage(path, data)
        if is_pe(data):
            return PeImage(path, data)
    raise ImageError(f"{path} is neither an ELF nor a PE executable")


def debug_file_of(executable: Image) -> Image:
    """The file holding the executable's DWARF: the one its .gnu_debuglink names, beside it, in
    .debug/ beside it or in usr/lib/debug/ of its root, checked against the link's checksum so that a debug file left from
    another build is refused. An executable that names none must carry its DWARF itself."""
    link = executable.section(".gnu_debuglink")
    if link is None or not link.data:
        if executable.has_dwarf():
            return executable
        raise ImageError(f"{executable.path} names no debug file and carries no debug "
                         f"information itself")
    with reading(executable.path):
        name_end = link.data.index(b"\0")
        name = link.data[:name_end].decode()
    crc_offset = (name_end + 4) & ~3
    expected_crc = int.from_bytes(link.data[crc_offset : crc_offset + 4], "little")
    folder = executable.path.parent
    candidates = [folder / name, folder / ".debug" / name]
    # Debian's place, where gdb looks too: usr/lib/debug, and below it the executable's folder,
    # in the root the executable lies in (/, or a root a package was unpacked into).
    candidates += [root / "usr/lib/debug" / folder.relative_to(root) / name
                   for root in folder.parents]
    for candidate in candidates:
        if candidate.is_file():
            if zlib.crc32(candidate.read_bytes()) != expected_crc:
                raise ImageError(f"the debug file {candidate} belongs to another build of "
                                 f"{executable.path}, or is damaged (its checksum differs); "
                                 f"build again")
            debug = open_image(candidate)
            if debug.format != executable.format or not debug.has_dwarf():
                raise ImageError(f"the debug file {candidate} holds no debug information of "
                                 f"the {executable.format} executable {executable.path}")
            return debug
    raise ImageError(f"the debug file of {executable.path} is missing: expected "
                     f"{candidates[0]} or {candidates[1]}")
