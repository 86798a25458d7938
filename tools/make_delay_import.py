"""Makes a delay-import library for one system DLL from the toolchain's own
import library: every function that the import library names, loaded from
the DLL on its first call instead of at start. The GNU toolchain has no
/DELAYLOAD; dlltool --output-delaylib builds such a library from a .def file.

  make_delay_import.py NM DLLTOOL OBJCOPY MACHINE IMPORT_LIB DLL_NAME OUTPUT
  MACHINE: i386 or i386:x86-64"""

import subprocess
import sys
import tempfile
from pathlib import Path


def exports(nm: str, import_lib: str, machine: str) -> list[str]:
    out = subprocess.run([nm, "-g", import_lib], capture_output=True, text=True, check=True).stdout
    prefix = "__imp__" if machine == "i386" else "__imp_"
    names = set()
    for line in out.splitlines():
        words = line.split()
        if len(words) == 3 and words[1] == "I" and words[2].startswith(prefix):
            names.add(words[2][len(prefix):])
    return sorted(names)


def main(nm, dlltool, objcopy, machine, import_lib, dll_name, output) -> int:
    names = exports(nm, import_lib, machine)
    if not names:
        print(f"{import_lib} names no functions", file=sys.stderr)
        return 1
    with tempfile.TemporaryDirectory() as folder:
        definition = Path(folder) / "exports.def"
        definition.write_text(f"LIBRARY {dll_name}\nEXPORTS\n" + "".join(f"{n}\n" for n in names))
        # -k: the DLL exports the undecorated names of the stdcall functions.
        subprocess.run([dlltool, "-m", machine, "-k", "--input-def", str(definition), "--dllname", dll_name,
                        "--output-delaylib", output], check=True)
    if machine == "i386":
        # The i386 linker drops the code section of an import library member
        # whose function symbol nothing names, taking every call through
        # __imp_ (dllimport) for a direct import. Here that code is the lazy
        # thunk the IAT slot points at: dropped, the slot stays 0 and the
        # first call jumps to address 0. As data in a .text$ section it is
        # kept and still lands in the output's .text.
        subprocess.run([objcopy, "--rename-section", ".text=.text$delay,contents,alloc,load,readonly,data", output],
                       check=True)
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 8:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(*sys.argv[1:]))
