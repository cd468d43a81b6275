"""kvx: KVX models and their painter's-algorithm drawing order, from Python.

A KVX model holds polygonal elements over a node table; a painter's-algorithm
renderer draws them in the order a binary partition tree over their own
planes gives, which the model stores as a root element and a front and back
link per element. This package reads models, tells what they hold, edits
them, finds that order exactly as kvxseq does, and writes them back byte for
byte, through the C library libkvx (kvx.dll on Windows) and ctypes alone:

    >>> import kvx
    >>> model = kvx.load("HOUSE.KVX")               # or kvx.load(some_bytes)
    >>> result = model.sequence(time_limit=10)
    >>> result.found, result.depth
    (True, 8)
    >>> model.store(result)
    >>> model.save("HOUSE.KVX")                     # whole or not at all, flushed

Errors are Python's own: FileNotFoundError, IsADirectoryError, PermissionError
and other OSErrors with their numbers, kvx.LoadError (a ValueError) with the
byte offset of a damaged file, MemoryError. Ctrl-C during model.sequence()
raises KeyboardInterrupt within half a second.
"""

import ctypes
import enum
import math
import os
import signal
import threading
from dataclasses import dataclass
from typing import (
    Any,
    Callable,
    Dict,
    Iterable,
    List,
    Mapping,
    Optional,
    Sequence,
    Tuple,
    Union,
)

from . import _library as _c

__all__ = [
    "CheckResult",
    "CoreMember",
    "DrawingOrder",
    "Element",
    "LoadError",
    "Model",
    "NewElement",
    "Node",
    "Outcome",
    "Plane",
    "SequenceResult",
    "StoredPlane",
    "TreeNode",
    "load",
    "library_version",
    "save_many",
    "NO_LINK",
]

#: The link and root value that names no element.
NO_LINK = 255

PathLike = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]


def library_version() -> str:
    """The version of the C library in use, e.g. "1.1.0"."""
    return _c.lib.kvx_version().decode("ascii")


__version__ = library_version()


class LoadError(ValueError):
    """A file or bytes that are no KVX model.

    offset is the byte where the fault was found, sentence the loader's own
    words (as kvxseq says them), path the file's name when there was one.
    """

    def __init__(self, sentence: str, offset: Optional[int], path: Optional[str] = None):
        super().__init__(sentence if path is None else "%s: %s" % (path, sentence))
        self.sentence = sentence
        self.offset = offset
        self.path = path


def _error() -> _c.Error:
    return _c.Error()


def _raise(error: _c.Error, path: Optional[str] = None, loading: bool = False) -> None:
    """Raises the Python exception for a failed call's error."""
    message = error.message.decode("utf-8", "replace")
    status = error.status
    if status == _c.ERROR_MEMORY:
        raise MemoryError(message)
    if status in (_c.ERROR_SYSTEM, _c.ERROR_REFUSED):
        if error.system_error != 0:
            # OSError picks its subclass (FileNotFoundError, ...) from the number.
            raise OSError(error.system_error, message, path)
        raise OSError(message)
    if status == _c.ERROR_FORMAT:
        if loading:
            raise LoadError(message, error.offset if error.offset >= 0 else None, path)
        raise ValueError(message)
    if status == _c.ERROR_ARGUMENT:
        raise ValueError(message)
    raise RuntimeError(message)


def _check(status: int, error: _c.Error, path: Optional[str] = None, loading: bool = False) -> None:
    if status != _c.OK:
        _raise(error, path, loading)


def _float_text(value: float) -> str:
    """A float as kvx writes it: its shortest text, from the library."""
    text = ctypes.create_string_buffer(32)
    error = _error()
    _check(_c.lib.kvx_float_text(value, text, len(text), error), error)
    return text.value.decode("ascii")


def _number(value: Union[int, float]) -> float:
    """A coordinate as the library takes it: a double, which it checks.
    An int too large for one is infinite, and refused there too."""
    try:
        return float(value)
    except OverflowError:
        return math.inf if value > 0 else -math.inf


@dataclass(frozen=True)
class Node:
    """A node's position as stored (the file keeps y, z, x) and its fourth word."""

    x: int
    y: int
    z: int
    extra: int = 0


@dataclass(frozen=True)
class StoredPlane:
    """An element's plane record as it lies in the file; the geometry of a
    plane-only element."""

    normal_x: int = 0
    normal_y: int = 0
    normal_z: int = 0
    distance: int = 0
    extra: int = 0


@dataclass(frozen=True)
class Plane:
    """The plane the sequence uses: normal (x, y, z) and distance, so that
    normal . p + distance = 0 on it."""

    normal: Tuple[float, float, float]
    distance: float


@dataclass(frozen=True)
class Element:
    """One element of a model: its record, its planes and what kvx info tells of it.

    form is kvx info's name of the record form ("node list", "plane only",
    ...); nodes the indices of its corners in their own order, corners their
    positions; attributes the attribute bytes its form holds (attr_a first);
    second_bytes and third_bytes the corners' further bytes where the form
    has them. warnings says what kvx warns of (a corner off the plane).
    """

    index: int
    form: str
    form_id: int
    type: int
    prefix: Optional[Tuple[int, int]]
    plane_only: bool
    nodes: Tuple[int, ...]
    corners: Tuple[Tuple[int, int, int], ...]
    second_bytes: bytes
    third_bytes: bytes
    attributes: bytes
    attr_a: int
    attr_b: int
    sub_records: int
    stored_plane: StoredPlane
    plane: Plane
    coplanar: bool
    off_plane_vertex: Optional[int]
    off_plane_distance: Optional[float]
    warnings: Tuple[str, ...]


@dataclass
class NewElement:
    """An element to add to a model or to build one with.

    The form follows from type and prefix as in a file: type 3 without
    prefix is a node list (the usual polygon), 0 to 6 the other unprefixed
    forms, a prefix (two bytes, the first 7 to 254) the prefixed node
    triples, and type 255 without prefix a plane-only element whose
    geometry is stored_plane. second_bytes and third_bytes default to zeros.
    """

    nodes: Sequence[int] = ()
    type: int = 3
    prefix: Optional[Tuple[int, int]] = None
    attr_a: int = 0
    attr_b: int = 0
    second_bytes: Optional[bytes] = None
    third_bytes: Optional[bytes] = None
    stored_plane: StoredPlane = StoredPlane()

    @classmethod
    def like(cls, element: Element, nodes: Optional[Sequence[int]] = None) -> "NewElement":
        """The record of an element of a model, with other nodes if given
        (the corners' further bytes then keep only as many as there are nodes).
        An element with sub-element records raises ValueError: they are kept
        by editing its model (set_node, add_element, remove_element), not here."""
        if element.sub_records:
            # Dropped without a word, they would change the model.
            raise ValueError(
                "element %d has %d sub-element records, which a new element cannot carry"
                % (element.index, element.sub_records)
            )
        keep = len(element.nodes) if nodes is None else len(nodes)
        return cls(
            nodes=tuple(element.nodes if nodes is None else nodes),
            type=element.type,
            prefix=element.prefix,
            attr_a=element.attr_a,
            attr_b=element.attr_b,
            second_bytes=element.second_bytes[:keep] if element.second_bytes else None,
            third_bytes=element.third_bytes[:keep] if element.third_bytes else None,
            stored_plane=element.stored_plane,
        )


ElementLike = Union[NewElement, Element, Sequence[int]]


def _new_element(element: ElementLike) -> NewElement:
    if isinstance(element, NewElement):
        return element
    if isinstance(element, Element):
        return NewElement.like(element)
    return NewElement(nodes=tuple(element))


class _ElementArgument:
    """A NewElement as the C call takes it, with the buffers it points into.
    number is the index it is to have, which a refusal names as the library's do."""

    def __init__(self, element: ElementLike, number: int):
        wanted = _new_element(element)
        try:
            self._fill(wanted)
        except ValueError as error:
            raise ValueError("element %d: %s" % (number, error)) from None

    def _fill(self, wanted: NewElement) -> None:
        self.struct = _c.NewElement()
        _c.lib.kvx_new_element_init(ctypes.byref(self.struct))
        s = self.struct
        nodes = bytes(_byte_list(wanted.nodes, "node index"))
        self._keep = []
        s.type = _byte(wanted.type, "type")
        if wanted.prefix is not None:
            s.prefix[0] = _byte(wanted.prefix[0], "prefix byte")
            s.prefix[1] = _byte(wanted.prefix[1], "prefix byte")
        s.corner_count = len(nodes)
        s.nodes = self._buffer(nodes)
        for field, value in (("second_bytes", wanted.second_bytes), ("third_bytes", wanted.third_bytes)):
            if value is not None:
                value = bytes(value) + bytes(max(0, len(nodes) - len(value)))
                setattr(s, field, self._buffer(value))
        s.attr_a = _byte(wanted.attr_a, "attribute byte")
        s.attr_b = _byte(wanted.attr_b, "attribute byte")
        p = wanted.stored_plane
        s.stored_plane = _c.PlaneRecord(p.normal_x, p.normal_y, p.normal_z, p.distance, p.extra)

    def _buffer(self, data: bytes) -> Any:
        buffer = (ctypes.c_uint8 * max(1, len(data))).from_buffer_copy(data + b"\0")
        self._keep.append(buffer)
        return ctypes.cast(buffer, _c.Bytes)


def _byte(value: int, what: str) -> int:
    if not isinstance(value, int) or not 0 <= value <= 255:
        raise ValueError("%s %r is not a byte (0 to 255)" % (what, value))
    return value


def _byte_list(values: Iterable[int], what: str) -> List[int]:
    return [_byte(v, what) for v in values]


def _path_text(path: PathLike) -> str:
    return os.fsdecode(path)


class Outcome(enum.Enum):
    """How a search ended."""

    FOUND = 0  #: the tree, links and depth hold the sequence
    NO_SEQUENCE = 1  #: no order exists: see core and sentence
    STOPPED = 2  #: the time limit or max_steps ended it before it could tell
    CANCELLED = 3  #: the cancel callback ended it
    TOO_MANY_ELEMENTS = 4  #: more than 255 elements: no links can name them


@dataclass(frozen=True)
class TreeNode:
    """A node of the partition tree: its element, and the indices into
    SequenceResult.tree of the front and back sub-trees (None for none)."""

    element: int
    front: Optional[int]
    back: Optional[int]


@dataclass(frozen=True)
class CoreMember:
    """An element that cannot be ordered, and a member whose plane cuts it."""

    element: int
    cut_by: Optional[int]


class SequenceResult:
    """What model.sequence() found.

    outcome (an Outcome) and found; when found, tree (TreeNode list, the
    root at tree_root), links (front, back) per element (NO_LINK for none),
    root_element and depth; when there is no sequence, core (the smallest
    set of elements found that cannot be ordered among themselves) and
    sentence, which says why. steps and seconds tell what the search took.
    """

    def __init__(self, handle: int):
        self._handle: Optional[int] = handle
        summary = _c.SequenceSummary()
        error = _error()
        _check(_c.lib.kvx_sequence_summary_of(handle, ctypes.byref(summary), error), error)
        self.outcome = Outcome(summary.outcome)
        self.depth: int = summary.depth
        self.root_element: int = summary.root_element
        self.steps: int = summary.steps
        self.seconds: float = summary.seconds
        self.sentence: str = summary.sentence.decode("utf-8", "replace")
        self.core_reduced: bool = bool(summary.core_reduced)
        self.tree_root: Optional[int] = summary.tree_root if summary.tree_root >= 0 else None
        self._summary = summary
        self._tree: Optional[List[TreeNode]] = None
        self._links: Optional[List[Tuple[int, int]]] = None
        self._core: Optional[List[CoreMember]] = None

    @property
    def tree(self) -> List[TreeNode]:
        """The partition tree's nodes; the root is tree[tree_root]."""
        if self._tree is None:
            element, front, back = ctypes.c_int32(), ctypes.c_int32(), ctypes.c_int32()
            error = _error()
            tree = []
            for i in range(self._summary.tree_nodes):
                _check(
                    _c.lib.kvx_sequence_tree_node(
                        self._handle,
                        i,
                        ctypes.byref(element),
                        ctypes.byref(front),
                        ctypes.byref(back),
                        error,
                    ),
                    error,
                )
                tree.append(
                    TreeNode(
                        element.value,
                        front.value if front.value >= 0 else None,
                        back.value if back.value >= 0 else None,
                    )
                )
            self._tree = tree
        return list(self._tree)

    @property
    def links(self) -> List[Tuple[int, int]]:
        """The (front, back) link of every element the sequence stores."""
        if self._links is None:
            links = []
            f, b = ctypes.c_uint(), ctypes.c_uint()
            error = _error()
            for i in range(self._summary.element_count):
                _check(
                    _c.lib.kvx_sequence_link(
                        self._handle, i, ctypes.byref(f), ctypes.byref(b), error
                    ),
                    error,
                )
                links.append((f.value, b.value))
            self._links = links
        return list(self._links)

    @property
    def core(self) -> List[CoreMember]:
        """The elements that cannot be ordered among themselves, each with one whose plane cuts it."""
        if self._core is None:
            element, cut_by = ctypes.c_int32(), ctypes.c_int32()
            error = _error()
            core = []
            for i in range(self._summary.core_size):
                _check(
                    _c.lib.kvx_sequence_core_member(
                        self._handle, i, ctypes.byref(element), ctypes.byref(cut_by), error
                    ),
                    error,
                )
                core.append(CoreMember(element.value, cut_by.value if cut_by.value >= 0 else None))
            self._core = core
        return list(self._core)

    @property
    def found(self) -> bool:
        """Whether there is a sequence to store."""
        return self.outcome is Outcome.FOUND

    def __repr__(self) -> str:
        if self.found:
            return "<kvx.SequenceResult found, root %d, depth %d>" % (self.root_element, self.depth)
        return "<kvx.SequenceResult %s: %s>" % (self.outcome.name.lower(), self.sentence)

    def __del__(self) -> None:
        handle = getattr(self, "_handle", None)
        if handle is not None and _c is not None:  # (None while Python shuts down)
            _c.lib.kvx_sequence_free(handle)
            self._handle = None


@dataclass(frozen=True)
class CheckResult:
    """Whether the stored sequence is a partition tree of all the elements.

    message says the first fault ("" when valid); element is the element
    at fault, reached how many elements the walk from the root reached,
    depth the height of the tree walked.
    """

    valid: bool
    message: str
    fault: int
    element: Optional[int]
    reached: int
    depth: int

    def __bool__(self) -> bool:
        return self.valid


class DrawingOrder(List[int]):
    """The elements in drawing order; problem says what stopped the walk
    ("" when it reached every element once)."""

    problem: str = ""

    @property
    def complete(self) -> bool:
        return not self.problem


try:  # the signal module's own calls, without its enum conversions: a search is often short
    from _signal import getsignal as _get_signal, signal as _set_signal
except ImportError:  # another Python than CPython
    _get_signal, _set_signal = signal.getsignal, signal.signal


class _Search:
    """What the callbacks of one search need, found by its key."""

    __slots__ = ("cancel", "progress", "failure", "interrupted")

    def __init__(self, cancel: Optional[Callable[[], bool]], progress: Optional[Callable[[int, float], None]]):
        self.cancel = cancel
        self.progress = progress
        self.failure: Optional[BaseException] = None
        self.interrupted = False

    def note_interrupt(self, _signal_number: int, _frame: Any) -> None:
        self.interrupted = True


# The searches running now, by the key their callbacks get.
_searches: Dict[int, _Search] = {}


def _on_cancel(user: Optional[int]) -> int:
    search = _searches.get(user or 0)
    if search is None:
        return 0
    try:
        if search.interrupted or search.failure is not None:
            return 1
        return 1 if search.cancel is not None and search.cancel() else 0
    except BaseException as error:  # raised again once the search is over
        search.failure = error
        return 1


def _on_progress(user: Optional[int], steps: int, seconds: float) -> None:
    search = _searches.get(user or 0)
    if search is None or search.progress is None or search.failure is not None:
        return
    try:
        search.progress(steps, seconds)
    except BaseException as error:
        search.failure = error


# Made once: the library holds them only while a search runs.
_CANCEL_CALLBACK = _c.CancelCallback(_on_cancel)
_PROGRESS_CALLBACK = _c.ProgressCallback(_on_progress)


class Model:
    """A KVX model: its file's bytes, what they hold, and changes to them.

    Every byte not changed is kept: to_bytes() of a model loaded and not
    changed is the file as kvxseq writes it. Read nodes, elements, texture,
    inserts, root_element and links; change it with set_node, add_element,
    remove_element and store; make one with Model.build. A model is for one
    thread at a time.
    """

    def __init__(self, _handle: int, _path: Optional[str] = None):
        """Models come from kvx.load() and Model.build()."""
        self._handle: Optional[int] = _handle
        self._path = _path
        self._elements: Optional[List[Element]] = None

    def __del__(self) -> None:
        handle = getattr(self, "_handle", None)
        if handle is not None and _c is not None:  # (None while Python shuts down)
            _c.lib.kvx_model_free(handle)
            self._handle = None

    def __repr__(self) -> str:
        return "<kvx.Model %s%d nodes, %d elements>" % (
            self._path + ": " if self._path else "",
            self.node_count,
            self.element_count,
        )

    # What the model holds.

    def _header(self) -> _c.Header:
        header = _c.Header()
        error = _error()
        _check(_c.lib.kvx_model_header_of(self._handle, ctypes.byref(header), error), error)
        return header

    @property
    def path(self) -> Optional[str]:
        """The file it was loaded from, if any."""
        return self._path

    @property
    def texture(self) -> bytes:
        """The texture name's bytes, up to its first zero byte (at most 14)."""
        header = self._header()
        return bytes(header.texture[: header.texture_length])

    @property
    def header_word(self) -> int:
        """The file's first 16-bit word, kept as it is."""
        return self._header().header_word

    @property
    def node_count(self) -> int:
        return self._header().node_count

    @property
    def element_count(self) -> int:
        return self._header().element_count

    @property
    def inserts(self) -> List[bytes]:
        """The insert records, eight bytes each, kept as they are."""
        error = _error()
        out = []
        for i in range(self._header().insert_records):
            record = (ctypes.c_uint8 * 8)()
            _check(_c.lib.kvx_model_insert(self._handle, i, record, error), error)
            out.append(bytes(record))
        return out

    @property
    def nodes(self) -> List[Node]:
        """The node table, as stored."""
        error = _error()
        node = _c.Node()
        out = []
        for i in range(self.node_count):
            _check(_c.lib.kvx_model_node(self._handle, i, ctypes.byref(node), error), error)
            out.append(Node(node.x, node.y, node.z, node.extra))
        return out

    @property
    def elements(self) -> List[Element]:
        """The elements in file order."""
        if self._elements is None:
            nodes = self.nodes
            self._elements = [self._element(i, nodes) for i in range(self.element_count)]
        return list(self._elements)

    def _element(self, index: int, nodes: List[Node]) -> Element:
        e = _c.Element()
        error = _error()
        _check(_c.lib.kvx_model_element(self._handle, index, ctypes.byref(e), error), error)
        corner_nodes = (ctypes.c_uint8 * _c.MAX_CORNERS)()
        second = (ctypes.c_uint8 * _c.MAX_CORNERS)()
        third = (ctypes.c_uint8 * _c.MAX_CORNERS)()
        _check(
            _c.lib.kvx_model_element_corners(
                self._handle,
                index,
                ctypes.cast(corner_nodes, _c.Bytes),
                ctypes.cast(second, _c.Bytes),
                ctypes.cast(third, _c.Bytes),
                error,
            ),
            error,
        )
        n = e.corner_count
        node_indices = tuple(corner_nodes[:n])
        attributes = bytes([e.attr_a, e.attr_b][: e.attribute_count])
        warning = ctypes.create_string_buffer(_c.MESSAGE_SIZE)
        _check(
            _c.lib.kvx_model_element_warning(self._handle, index, warning, len(warning), error),
            error,
        )
        warnings = (warning.value.decode("utf-8", "replace"),) if warning.value else ()
        sp = e.stored_plane
        return Element(
            index=index,
            form=e.form_name.decode("ascii"),
            form_id=e.form,
            type=e.type,
            prefix=(e.prefix[0], e.prefix[1]) if e.form == 5 else None,
            plane_only=bool(e.plane_only),
            nodes=node_indices,
            corners=tuple((nodes[k].x, nodes[k].y, nodes[k].z) for k in node_indices),
            second_bytes=bytes(second[:n]) if e.corner_bytes >= 2 else b"",
            third_bytes=bytes(third[:n]) if e.corner_bytes >= 3 else b"",
            attributes=attributes,
            attr_a=e.attr_a,
            attr_b=e.attr_b,
            sub_records=e.sub_records,
            stored_plane=StoredPlane(sp.normal_x, sp.normal_y, sp.normal_z, sp.distance, sp.extra),
            plane=Plane((e.normal[0], e.normal[1], e.normal[2]), e.distance),
            coplanar=bool(e.coplanar),
            off_plane_vertex=e.off_plane_vertex if e.off_plane_vertex >= 0 else None,
            off_plane_distance=None if e.coplanar else e.off_plane_distance,
            warnings=warnings,
        )

    @property
    def root_element(self) -> int:
        """The stored root element (NO_LINK names none)."""
        return self._header().root_element

    @property
    def links(self) -> List[Tuple[int, int]]:
        """The stored (front, back) link of every element (NO_LINK for none)."""
        error = _error()
        f, b = ctypes.c_uint(), ctypes.c_uint()
        out = []
        for i in range(self.element_count):
            _check(_c.lib.kvx_model_link(self._handle, i, ctypes.byref(f), ctypes.byref(b), error), error)
            out.append((f.value, b.value))
        return out

    @property
    def stored_sequence(self) -> Tuple[int, List[Tuple[int, int]]]:
        """The stored sequence: (root element, links)."""
        return self.root_element, self.links

    @property
    def warnings(self) -> List[str]:
        """What kvx warns of, element by element ("element 3: not coplanar: ...")."""
        return ["element %d: %s" % (e.index, w) for e in self.elements for w in e.warnings]

    def info(self) -> Dict[str, Any]:
        """The facts `kvx info --json` reports of the model, as the same
        dictionary (its "models" entry)."""
        facts: Dict[str, Any] = {}
        if self._path is not None:
            _put_text(facts, "path", os.fsencode(self._path))
        facts["status"] = "read"
        _put_text(facts, "texture", self.texture)
        header = self._header()
        facts["insertCount"] = header.insert_records + 1
        facts["nodeCount"] = header.node_count
        facts["elementCount"] = header.element_count
        facts["rootElement"] = header.root_element
        facts["nodes"] = [[n.x, n.y, n.z] for n in self.nodes]
        elements = []
        for e in self.elements:
            entry: Dict[str, Any] = {
                "index": e.index,
                "form": e.form,
                "type": e.type,
                "prefixed": e.prefix is not None,
                "vertices": 0 if e.plane_only else len(e.nodes),
                "nodes": list(e.nodes),
                # The float's own digits, read as a double, as kvx's JSON has them.
                "normal": [float(_float_text(v)) for v in e.plane.normal],
                "distance": float(_float_text(e.plane.distance)),
                "planeOnly": e.plane_only,
                "subRecords": e.sub_records,
                "coplanar": e.coplanar,
            }
            if not e.coplanar:
                entry["offPlaneVertex"] = e.off_plane_vertex
                entry["offPlaneDistance"] = e.off_plane_distance
            elements.append(entry)
        facts["elements"] = elements
        facts["links"] = [{"front": f, "back": b} for f, b in self.links]
        return facts

    # Checking and drawing.

    def check(self) -> CheckResult:
        """Whether the stored root and links are a valid drawing order: a
        partition tree of all the elements that cuts none (as kvx check)."""
        check = _c.Check()
        error = _error()
        _check(_c.lib.kvx_model_check(self._handle, ctypes.byref(check), error), error)
        return CheckResult(
            valid=bool(check.valid),
            message=check.message.decode("utf-8", "replace"),
            fault=check.fault,
            element=check.element if check.element >= 0 else None,
            reached=check.reached,
            depth=check.depth,
        )

    def painter_order(self, eye: Sequence[float]) -> DrawingOrder:
        """The elements in the order a painter's-algorithm renderer draws
        them from the eye point (x, y, z), by the stored sequence."""
        x, y, z = (float(v) for v in eye)
        count = self.element_count
        elements = (ctypes.c_int32 * max(1, count))()
        reached = ctypes.c_size_t()
        problem = ctypes.create_string_buffer(_c.MESSAGE_SIZE)
        error = _error()
        _check(
            _c.lib.kvx_model_painter_order(
                self._handle, x, y, z, elements, ctypes.byref(reached), problem, len(problem), error
            ),
            error,
        )
        order = DrawingOrder(elements[: reached.value])
        order.problem = problem.value.decode("utf-8", "replace")
        return order

    # Editing.

    def _changed(self) -> None:
        self._elements = None

    def set_node(self, index: int, x: int, y: int, z: int) -> None:
        """Moves a node; its fourth word stays. Coordinates are whole
        numbers of 16 bits (-32768 to 32767): others raise ValueError
        naming the node and the value."""
        if not 0 <= index < self.node_count:
            raise IndexError("there is no node %d (the model has %d)" % (index, self.node_count))
        error = _error()
        _check(
            _c.lib.kvx_model_set_node(self._handle, index, _number(x), _number(y), _number(z), error),
            error,
        )
        self._changed()

    def add_node(self, x: int, y: int, z: int) -> int:
        """Appends a node (fourth word 0) and returns its index; every
        other byte of the model is kept. Coordinates as set_node takes them."""
        added = ctypes.c_size_t()
        error = _error()
        _check(
            _c.lib.kvx_model_add_node(
                self._handle, _number(x), _number(y), _number(z), ctypes.byref(added), error
            ),
            error,
        )
        self._changed()
        return added.value

    def add_element(self, element: ElementLike) -> int:
        """Appends an element (a NewElement, an Element of any model, or a
        sequence of node indices for a node-list polygon), with no links;
        returns its index. ValueError when it cannot be written."""
        argument = _ElementArgument(element, self.element_count)
        error = _error()
        _check(_c.lib.kvx_model_add_element(self._handle, ctypes.byref(argument.struct), error), error)
        self._changed()
        return self.element_count - 1

    def remove_element(self, index: int) -> None:
        """Removes an element; links to later elements follow their new
        numbers, links to it become NO_LINK."""
        if not 0 <= index < self.element_count:
            raise IndexError(
                "there is no element %d (the model has %d)" % (index, self.element_count)
            )
        error = _error()
        _check(_c.lib.kvx_model_remove_element(self._handle, index, error), error)
        self._changed()

    @classmethod
    def build(
        cls,
        nodes: Iterable[Union[Node, Sequence[int]]],
        elements: Iterable[ElementLike],
        *,
        texture: bytes = b"",
        header_word: int = 0,
        inserts: Iterable[bytes] = (),
    ) -> "Model":
        """A model that never was a file, from nodes ((x, y, z) or Node)
        and elements (NewElement, Element, or node-index sequences for
        node-list polygons). Header word 0, no inserts, root 0 and no links
        unless given. ValueError for what cannot be written (a coordinate
        outside 16 bits, a node index out of range, more than 255 corners)."""
        node_list = []
        for n in nodes:
            if isinstance(n, Node):
                x, y, z, extra = n.x, n.y, n.z, n.extra
            else:
                (x, y, z), extra = n, 0
            node_list.append(_c.NewNode(_number(x), _number(y), _number(z), _number(extra)))
        arguments = [_ElementArgument(e, i) for i, e in enumerate(elements)]
        insert_bytes = b""
        for record in inserts:
            if len(record) != 8:
                raise ValueError("an insert record has 8 bytes, not %d" % len(record))
            insert_bytes += bytes(record)
        if isinstance(texture, str):
            texture = texture.encode("utf-8")
        parts = _c.NewModel()
        parts.header_word = header_word
        parts.texture = bytes(texture)
        parts.texture_length = len(texture)
        insert_buffer = (ctypes.c_uint8 * max(1, len(insert_bytes))).from_buffer_copy(
            insert_bytes + b"\0"
        )
        parts.inserts = ctypes.cast(insert_buffer, _c.Bytes)
        parts.insert_records = len(insert_bytes) // 8
        node_array = (_c.NewNode * max(1, len(node_list)))(*node_list)
        parts.nodes = node_array
        parts.node_count = len(node_list)
        element_array = (_c.NewElement * max(1, len(arguments)))(*[a.struct for a in arguments])
        parts.elements = element_array
        parts.element_count = len(arguments)
        handle = ctypes.c_void_p()
        error = _error()
        _check(_c.lib.kvx_model_build(ctypes.byref(parts), ctypes.byref(handle), error), error)
        return cls(handle.value)

    def copy(self) -> "Model":
        """An independent copy."""
        handle = ctypes.c_void_p()
        error = _error()
        _check(_c.lib.kvx_model_copy(self._handle, ctypes.byref(handle), error), error)
        return Model(handle.value, self._path)

    # Sequencing.

    def sequence(
        self,
        time_limit: Optional[float] = None,
        *,
        max_steps: Optional[int] = None,
        find_core: bool = True,
        memory_budget: Optional[int] = None,
        prune: bool = True,
        progress: Optional[Callable[[int, float], None]] = None,
        cancel: Optional[Callable[[], bool]] = None,
    ) -> SequenceResult:
        """Finds the drawing order as kvxseq does (the same tree and links);
        the model is not changed until store(result).

        time_limit bounds the search in seconds (None: no bound), max_steps
        its steps; find_core asks, when there is no sequence, for the
        elements that cannot be ordered; prune=False searches step for step
        as kvxseq does (the same tree, often far slower); memory_budget
        bounds the bytes it remembers with. progress(steps, seconds) is called about every 0.1 s;
        cancel() about every 20 ms, and a true answer ends the search with
        Outcome.CANCELLED. Other threads run meanwhile: the interpreter's
        lock is released. On the main thread Ctrl-C ends the search and
        raises KeyboardInterrupt.
        """
        options = _c.SequenceOptions()
        _c.lib.kvx_sequence_options_init(ctypes.byref(options))
        if time_limit is not None:
            if not time_limit >= 0:
                raise ValueError("a time limit is 0 or more seconds, not %r" % (time_limit,))
            # 0 would mean none to the library: the smallest limit instead.
            options.time_limit = max(float(time_limit), 1e-9)
        if max_steps is not None:
            if max_steps < 1:
                raise ValueError("max_steps is 1 or more")
            options.max_steps = max_steps
        if memory_budget is not None:
            options.memory_budget = memory_budget
        options.find_core = 1 if find_core else 0
        options.prune = 1 if prune else 0

        search = _Search(cancel, progress)
        # Python runs a signal handler between the bytecodes of a callback,
        # where an exception it raised would be lost inside ctypes: while
        # the search runs, Ctrl-C only notes itself, and the next call of
        # the cancel callback passes it on.
        previous: Any = None
        watching = threading.current_thread() is threading.main_thread()
        if watching:
            try:
                previous = _get_signal(signal.SIGINT)
                watching = previous not in (signal.SIG_IGN, None)
                if watching:
                    _set_signal(signal.SIGINT, search.note_interrupt)
            except ValueError:  # not the main interpreter
                watching = False
        key = id(search)
        _searches[key] = search
        options.user = key
        # (Also for progress alone: its failure stops the search.)
        if watching or cancel is not None or progress is not None:
            options.cancel = _CANCEL_CALLBACK
        if progress is not None:
            options.progress = _PROGRESS_CALLBACK
        handle = ctypes.c_void_p()
        error = _error()
        try:
            status = _c.lib.kvx_model_sequence(
                self._handle, ctypes.byref(options), ctypes.byref(handle), error
            )
        finally:
            del _searches[key]
            if watching:
                _set_signal(signal.SIGINT, previous)
        result = SequenceResult(handle.value) if status == _c.OK else None
        if search.failure is not None:
            raise search.failure
        if search.interrupted:
            if callable(previous):
                previous(signal.SIGINT, None)
            else:
                raise KeyboardInterrupt
        _check(status, error)
        assert result is not None
        return result

    def store(self, result: SequenceResult) -> None:
        """Makes the model carry a found sequence (its root and links)."""
        if not result.found:
            raise ValueError("there is no sequence to store: " + (result.sentence or result.outcome.name))
        error = _error()
        _check(_c.lib.kvx_model_store(self._handle, result._handle, error), error)

    # Writing.

    def to_bytes(self) -> bytes:
        """The model's file, as kvxseq writes it."""
        data = _c.Bytes()
        size = ctypes.c_size_t()
        error = _error()
        _check(_c.lib.kvx_model_to_bytes(self._handle, ctypes.byref(data), ctypes.byref(size), error), error)
        try:
            return ctypes.string_at(data, size.value)
        finally:
            _c.lib.kvx_free(data)

    def save(self, path: PathLike, *, force: bool = False) -> None:
        """Writes the model's file as kvx does: whole or not at all, made
        durable before it replaces the file (keeping its permissions,
        owner and attributes). A read-only file is refused (PermissionError)
        unless force; a folder raises IsADirectoryError."""
        text = _path_text(path)
        error = _error()
        status = _c.lib.kvx_model_save(
            self._handle, os.fsencode(path), _c.SAVE_FORCE if force else 0, error
        )
        _check(status, error, text)


def _put_text(facts: Dict[str, Any], key: str, data: bytes) -> None:
    """Bytes as kvx's JSON holds them: text when they are UTF-8, else the
    readable text and their hex."""
    try:
        facts[key] = data.decode("utf-8")
    except UnicodeDecodeError:
        facts[key] = data.decode("utf-8", "replace")
        facts[key + "Hex"] = data.hex()


def load(source: Union[PathLike, bytes, bytearray, memoryview]) -> Model:
    """Loads a model from a file name or from the bytes of a file.

    Raises FileNotFoundError, IsADirectoryError, PermissionError (or
    another OSError) when the file cannot be read, kvx.LoadError (a
    ValueError, with the byte offset and the loader's sentence) when it is
    no model, and MemoryError.
    """
    handle = ctypes.c_void_p()
    error = _error()
    if isinstance(source, (bytes, bytearray, memoryview)):
        data = bytes(source)
        status = _c.lib.kvx_model_load_bytes(data, len(data), ctypes.byref(handle), error)
        _check(status, error, None, loading=True)
        return Model(handle.value)
    text = _path_text(source)
    status = _c.lib.kvx_model_load_file(os.fsencode(source), ctypes.byref(handle), error)
    _check(status, error, text, loading=True)
    return Model(handle.value, text)


def save_many(
    models: Union[Mapping[PathLike, Model], Iterable[Tuple[PathLike, Model]]],
    *,
    force: bool = False,
) -> None:
    """Writes many models at once, as `kvx sequence -d` does: every file
    written, all made durable together (one flush for the lot), then each
    put in place. models maps file names to models (or is a sequence of
    (name, model) pairs). When any fails, the others are still written and
    the first failure is raised, with every failure in its `failures`
    attribute as (name, exception) pairs."""
    pairs = list(models.items()) if isinstance(models, Mapping) else list(models)
    count = len(pairs)
    if count == 0:
        return
    handles = (ctypes.c_void_p * count)(*[m._handle for _, m in pairs])
    names = (ctypes.c_char_p * count)(*[os.fsencode(p) for p, _ in pairs])
    errors = (_c.Error * count)()
    status = _c.lib.kvx_save_many(handles, names, count, _c.SAVE_FORCE if force else 0, errors)
    if status == _c.OK:
        return
    failures: List[Tuple[str, BaseException]] = []
    for (path, _), error in zip(pairs, errors):
        if error.status != _c.OK:
            try:
                _raise(error, _path_text(path))
            except (OSError, MemoryError, ValueError, RuntimeError) as raised:
                failures.append((_path_text(path), raised))
    first = failures[0][1]
    setattr(first, "failures", failures)
    raise first
