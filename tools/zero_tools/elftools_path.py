"""Makes pyelftools importable, or says in one line what is missing. Imported before it.

An installed symbolizer carries its own copy of pyelftools beside this package and has
imported it by its path before this module runs. In the source tree the python3 on the PATH need not be Debian's, so
Debian's python3-pyelftools is looked for last.
"""

import sys
from pathlib import Path

DEBIAN_PACKAGES = Path("/usr/lib/python3/dist-packages")


class MissingLibrary(ImportError):
    pass


try:
    import elftools  # noqa: F401
except ImportError:
    if (DEBIAN_PACKAGES / "elftools").is_dir():
        sys.path.append(str(DEBIAN_PACKAGES))
    try:
        import elftools  # noqa: F401
    except ImportError:
        raise MissingLibrary("needs pyelftools, which is missing: install Debian's "
                             "python3-pyelftools, or run pip install pyelftools")
