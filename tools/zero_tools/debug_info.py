"""Code addresses to functions and source lines, from DWARF as pyelftools reads it.

frames(address) gives the chain of functions at an address, innermost first: where the
compiler inlined one function into another, the inlined one, then each function it was
inlined into, each with the source line where it stands at that address (the innermost from
the line table, each enclosing one at the call of the function inlined into it).

Function names are the source's, qualified by their namespaces and classes, with their
parameter types in the form the compiler's demangler prints them (TextStream&,
char const*); a function with C linkage has no parameter list, as its symbol has none.
"""

import bisect
import os
from dataclasses import dataclass
from pathlib import PurePosixPath

from zero_tools import elftools_path  # noqa: F401  (before pyelftools)
from elftools.dwarf.ranges import BaseAddressEntry

# DIEs that hold code and may hold more of it, each with the ranges of its own.
CODE_TAGS = {"DW_TAG_subprogram", "DW_TAG_inlined_subroutine", "DW_TAG_lexical_block",
             "DW_TAG_try_block", "DW_TAG_catch_block"}
# DIEs that hold functions without code of their own.
SCOPE_TAGS = {"DW_TAG_namespace", "DW_TAG_structure_type", "DW_TAG_class_type",
              "DW_TAG_union_type"}
FUNCTION_TAGS = {"DW_TAG_subprogram", "DW_TAG_inlined_subroutine"}
NAMED_SCOPES = SCOPE_TAGS | {"DW_TAG_enumeration_type"}
# The compiler's names of the integer types, as the demangler spells them.
BASE_TYPE_NAMES = {
    "short int": "short", "short unsigned int": "unsigned short", "long int": "long",
    "long unsigned int": "unsigned long", "long long int": "long long",
    "long long unsigned int": "unsigned long long", "_Bool": "bool",
}


@dataclass
class Frame:
    function: str
    location: str  # "path:line", or "" when the line table says nothing


def text(value) -> str:
    return value.decode("utf-8", "replace") if isinstance(value, bytes) else str(value)


def shown_path(path: str, comp_dir: str, source_roots: list[str]) -> str:
    """A source path as the user should read it. The build maps the source tree's folder away,
    so a path is relative to the source tree and shown as it is; an absolute one, from a build
    without that map, loses the source tree's folder where it is known (the tree this tool
    runs from), or else the compilation folder."""
    if not os.path.isabs(path) and not path.startswith("/"):
        return str(PurePosixPath(path.replace("\\", "/"))).removeprefix("./")
    for root in [*source_roots, comp_dir]:
        if root and os.path.isabs(root):
            try:
                return PurePosixPath(path).relative_to(root).as_posix()
            except ValueError:
                continue
    return path


class CompileUnit:
    def __init__(self, dwarf, unit, source_roots):
        self.dwarf = dwarf
        self.unit = unit
        self.top = unit.get_top_DIE()
        self.comp_dir = text(self.top.attributes["DW_AT_comp_dir"].value) \
            if "DW_AT_comp_dir" in self.top.attributes else ""
        self.source_roots = source_roots
        self._lines = None
        self._program = None

    def line_program(self):
        if self._program is None:
            self._program = self.dwarf.line_program_for_CU(self.unit)
        return self._program

    def file_name(self, index: int) -> str:
        program = self.line_program()
        if program is None:
            return ""
        header = program.header
        entries = header["file_entry"]
        # DWARF 5 counts files from 0, earlier versions from 1.
        position = index if header["version"] >= 5 else index - 1
        if not 0 <= position < len(entries):
            return ""
        entry = entries[position]
        name = text(entry.name)
        directories = header["include_directory"]
        directory_position = entry.dir_index if header["version"] >= 5 else entry.dir_index - 1
        if not os.path.isabs(name) and 0 <= directory_position < len(directories):
            directory = text(directories[directory_position])
            # In DWARF 5 the first directory is the compilation folder itself.
            if not (header["version"] >= 5 and directory_position == 0):
                name = f"{directory}/{name}"
        return shown_path(os.path.normpath(name) if os.path.isabs(name) else name,
                          self.comp_dir, self.source_roots)

    def lines(self):
        """The line table as sorted ranges: (start, end, file index, line)."""
        if self._lines is None:
            rows = []
            program = self.line_program()
            previous = None
            for entry in program.get_entries() if program else []:
                state = entry.state
                if state is None:
                    continue
                if previous is not None and state.address > previous.address:
                    rows.append((previous.address, state.address, previous.file, previous.line))
                previous = None if state.end_sequence else state
            rows.sort()
            self._lines = (rows, [row[0] for row in rows])
        return self._lines

    def location(self, address: int) -> str:
        rows, starts = self.lines()
        position = bisect.bisect_right(starts, address) - 1
        if position < 0:
            return ""
        start, end, file, line = rows[position]
        if not start <= address < end or line == 0:
            return ""
        name = self.file_name(file)
        return f"{name}:{line}" if name else ""

    def location_of_call(self, inlined) -> str:
        attributes = inlined.attributes
        if "DW_AT_call_file" not in attributes or "DW_AT_call_line" not in attributes:
            return ""
        name = self.file_name(attributes["DW_AT_call_file"].value)
        line = attributes["DW_AT_call_line"].value
        return f"{name}:{line}" if name and line else ""


class DebugInfo:
    def __init__(self, dwarf, source_roots=()):
        self.dwarf = dwarf
        self.source_roots = [str(root) for root in source_roots]
        self.units = []  # (start, end, CompileUnit), sorted
        for unit in dwarf.iter_CUs():
            compile_unit = CompileUnit(dwarf, unit, self.source_roots)
            for start, end in self.ranges(compile_unit.top):
                self.units.append((start, end, compile_unit))
        self.units.sort(key=lambda entry: (entry[0], entry[1]))

    # --- address ranges ---

    def ranges(self, die) -> list[tuple[int, int]]:
        attributes = die.attributes
        if "DW_AT_ranges" in attributes:
            lists = self.dwarf.range_lists()
            if lists is None:
                return []
            # Offsets in a range list count from the unit's base address until a list says
            # otherwise.
            top = die.cu.get_top_DIE().attributes
            base = top["DW_AT_low_pc"].value if "DW_AT_low_pc" in top else 0
            found = []
            for entry in lists.get_range_list_at_offset(attributes["DW_AT_ranges"].value,
                                                        cu=die.cu):
                if isinstance(entry, BaseAddressEntry):
                    base = entry.base_address
                else:
                    offset = 0 if entry.is_absolute else base
                    found.append((entry.begin_offset + offset, entry.end_offset + offset))
            return [(start, end) for start, end in found if start < end]
        if "DW_AT_low_pc" in attributes and "DW_AT_high_pc" in attributes:
            low = attributes["DW_AT_low_pc"].value
            high = attributes["DW_AT_high_pc"]
            # DWARF 4 and later give the high end as a length unless its form is an address.
            end = high.value if high.form == "DW_FORM_addr" else low + high.value
            return [(low, end)]
        return []

    def contains(self, die, address) -> bool:
        return any(start <= address < end for start, end in self.ranges(die))

    def unit_of(self, address):
        for start, end, unit in self.units:
            if start <= address < end:
                return unit
        return None

    def chain(self, unit, address):
        """The DIEs holding the address, outermost function first, innermost last."""
        found = []

        def descend(die):
            for child in die.iter_children():
                if child.tag in SCOPE_TAGS:
                    if descend(child):
                        return True
                elif child.tag in CODE_TAGS and self.contains(child, address):
                    if child.tag in FUNCTION_TAGS:
                        found.append(child)
                    descend(child)
                    return True
            return False

        descend(unit.top)
        return found

    # --- names ---

    @staticmethod
    def origin(die):
        """The DIEs that say what a function is: itself, its abstract origin, its declaration."""
        seen = [die]
        while True:
            attributes = seen[-1].attributes
            for link in ("DW_AT_abstract_origin", "DW_AT_specification"):
                if link in attributes:
                    seen.append(seen[-1].get_DIE_from_attribute(link))
                    break
            else:
                return seen

    def qualified(self, die, name) -> str:
        parts = [name]
        parent = die.get_parent()
        while parent is not None and parent.tag in NAMED_SCOPES:
            if "DW_AT_name" in parent.attributes:
                parts.append(text(parent.attributes["DW_AT_name"].value))
            elif parent.tag == "DW_TAG_namespace":
                parts.append("(anonymous namespace)")
            parent = parent.get_parent()
        return "::".join(reversed(parts))

    def type_name(self, die) -> str:
        """A type as the demangler prints it: typedefs resolved, qualifiers behind the type."""
        if die is None:
            return "void"
        tag = die.tag
        target = die.get_DIE_from_attribute("DW_AT_type") if "DW_AT_type" in die.attributes \
            else None
        suffixes = {"DW_TAG_pointer_type": "*", "DW_TAG_reference_type": "&",
                    "DW_TAG_rvalue_reference_type": "&&", "DW_TAG_const_type": " const",
                    "DW_TAG_volatile_type": " volatile"}
        if tag in suffixes:
            inner = self.type_name(target)
            if tag in ("DW_TAG_const_type", "DW_TAG_volatile_type") or not inner.endswith(")"):
                return inner + suffixes[tag]
            return inner
        if tag == "DW_TAG_typedef":
            # A typedef that names an unnamed type gives that type its name.
            if target is not None and "DW_AT_name" not in target.attributes \
                    and target.tag in NAMED_SCOPES:
                return self.qualified(die, text(die.attributes["DW_AT_name"].value))
            return self.type_name(target)
        if tag == "DW_TAG_array_type":
            return self.type_name(target) + "*"
        if tag == "DW_TAG_subroutine_type":
            parameters = [self.type_name(child.get_DIE_from_attribute("DW_AT_type"))
                          for child in die.iter_children()
                          if child.tag == "DW_TAG_formal_parameter"
                          and "DW_AT_type" in child.attributes]
            return f"{self.type_name(target)} (*)({', '.join(parameters)})"
        if "DW_AT_name" in die.attributes:
            name = text(die.attributes["DW_AT_name"].value)
            if tag == "DW_TAG_base_type":
                return BASE_TYPE_NAMES.get(name, name)
            return self.qualified(die, name) if tag in NAMED_SCOPES else name
        # A lambda's closure, or a type declared without a name.
        return "{unnamed type}"

    def function_name(self, die) -> str:
        dies = self.origin(die)
        name = next((text(d.attributes["DW_AT_name"].value) for d in dies
                     if "DW_AT_name" in d.attributes), "??")
        declaration = dies[-1]
        linkage = next((text(d.attributes[attribute].value) for d in dies
                        for attribute in ("DW_AT_linkage_name", "DW_AT_MIPS_linkage_name")
                        if attribute in d.attributes), "")
        external = any("DW_AT_external" in d.attributes for d in dies)
        if not linkage.startswith("_Z") and (external or linkage):
            return name  # C linkage: the symbol names it without parameters
        # The parameters in their declared order: an inlined or out-of-line copy may list its
        # own in another.
        holder = next((d for d in reversed(dies)
                       if any(c.tag == "DW_TAG_formal_parameter" for c in d.iter_children())),
                      declaration)
        parameters = []
        const_member = False
        for child in holder.iter_children():
            if child.tag == "DW_TAG_unspecified_parameters":
                parameters.append("...")
            if child.tag != "DW_TAG_formal_parameter":
                continue
            typed = next((d for d in self.origin(child) if "DW_AT_type" in d.attributes), None)
            if typed is None:
                continue
            type_die = typed.get_DIE_from_attribute("DW_AT_type")
            child = typed
            if "DW_AT_artificial" in child.attributes:
                # The object's pointer: a const one makes a const member function.
                pointee = type_die.get_DIE_from_attribute("DW_AT_type") \
                    if "DW_AT_type" in type_die.attributes else None
                const_member = pointee is not None and pointee.tag == "DW_TAG_const_type"
                continue
            parameters.append(self.type_name(type_die))
        suffix = " const" if const_member else ""
        return f"{self.qualified(declaration, name)}({', '.join(parameters)}){suffix}"

    def function_at(self, address: int) -> str | None:
        """The function whose code holds the address, named as frames() names it, even where
        the line table leaves the address out (the padding behind a function's last line)."""
        unit = self.unit_of(address)
        chain = self.chain(unit, address) if unit else []
        return self.function_name(chain[0]) if chain else None

    # --- the lookup ---

    def frames(self, address: int) -> list[Frame]:
        """The chain at the address, innermost first; empty where DWARF says nothing."""
        unit = self.unit_of(address)
        if unit is None:
            return []
        chain = self.chain(unit, address)
        if not chain:
            return []
        frames = []
        location = unit.location(address)
        for die in reversed(chain):
            frames.append(Frame(self.function_name(die), location))
            location = unit.location_of_call(die) if die.tag == "DW_TAG_inlined_subroutine" \
                else ""
        return frames
