"""The symbolizer loaded as a module, for the tests of its parts: it is a script without the
.py suffix, so it is loaded from its path."""

import importlib.machinery
import importlib.util
from pathlib import Path

SCRIPT = Path(__file__).resolve().parents[2] / "tools" / "symbolize"


def load_symbolize():
    loader = importlib.machinery.SourceFileLoader("symbolize_tool", str(SCRIPT))
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))
    loader.exec_module(module)
    return module
