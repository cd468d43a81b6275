"""Where the add-on finds the kvx package.

The zip that Blender's Install button takes carries the package and both
shared libraries in the add-on's own folder (io_scene_kvx/kvx/), imported
as a sub-package so that nothing is added to Python's path; the Debian
package leaves it out and depends on python3-kvx instead, which Debian's
Blender sees in dist-packages.
"""

import importlib
import os

_HERE = os.path.dirname(os.path.abspath(__file__))


def load_kvx():
    """The kvx module, or raises ImportError with a sentence for the user."""
    try:
        if os.path.isfile(os.path.join(_HERE, "kvx", "__init__.py")):
            return importlib.import_module(".kvx", __package__)
        return importlib.import_module("kvx")
    except (ImportError, OSError) as error:
        raise ImportError(
            "the kvx Python package or its library could not be loaded (install "
            "python3-kvx, or the add-on's zip, which carries both): " + str(error)) from error
