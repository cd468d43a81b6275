"""Where the add-on finds the kvx package.

The zip that Blender's Install button takes carries the package and both
shared libraries in the add-on's own folder ("kvx" beside this file); the
Debian package leaves it out and depends on python3-kvx instead, which
Debian's Blender sees on its path. The bundled copy comes first, so that an
installed zip never mixes with an older system package.
"""

import importlib
import os
import sys

_HERE = os.path.dirname(os.path.abspath(__file__))


def load_kvx():
    """The kvx module, or raises ImportError with a sentence for the user."""
    if os.path.isfile(os.path.join(_HERE, "kvx", "__init__.py")) and _HERE not in sys.path:
        # The package imports itself by its own name, so its parent folder
        # goes on the path rather than importing it as a sub-module.
        sys.path.insert(0, _HERE)
    try:
        return importlib.import_module("kvx")
    except (ImportError, OSError) as error:
        raise ImportError(
            "the kvx Python package or its library could not be loaded (install "
            "python3-kvx, or the add-on's zip, which carries both): " + str(error)) from error
