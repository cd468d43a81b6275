"""The C interface <kvx/kvx.h> as ctypes sees it: the shared library, its
structures and the signatures of its calls. Nothing here is public."""

import ctypes
import os
import sys
from typing import List, Optional

MESSAGE_SIZE = 512
MAX_CORNERS = 255

OK = 0
ERROR_ARGUMENT = 1
ERROR_MEMORY = 2
ERROR_SYSTEM = 3
ERROR_FORMAT = 4
ERROR_REFUSED = 5
ERROR_INTERNAL = 6

SAVE_FORCE = 1


class Error(ctypes.Structure):
    _fields_ = [
        ("status", ctypes.c_int),
        ("system_error", ctypes.c_int),
        ("offset", ctypes.c_int64),
        ("message", ctypes.c_char * MESSAGE_SIZE),
    ]


class Header(ctypes.Structure):
    _fields_ = [
        ("header_word", ctypes.c_uint),
        ("texture", ctypes.c_char * 15),
        ("texture_length", ctypes.c_size_t),
        ("insert_records", ctypes.c_size_t),
        ("node_count", ctypes.c_size_t),
        ("element_count", ctypes.c_size_t),
        ("root_element", ctypes.c_uint),
        ("root_byte", ctypes.c_uint),
    ]


class Node(ctypes.Structure):
    _fields_ = [
        ("x", ctypes.c_int32),
        ("y", ctypes.c_int32),
        ("z", ctypes.c_int32),
        ("extra", ctypes.c_uint32),
    ]


class NewNode(ctypes.Structure):
    # Doubles, so that the library checks every value: no ctypes integer wraps one.
    _fields_ = [
        ("x", ctypes.c_double),
        ("y", ctypes.c_double),
        ("z", ctypes.c_double),
        ("extra", ctypes.c_double),
    ]


class PlaneRecord(ctypes.Structure):
    _fields_ = [
        ("normal_x", ctypes.c_int32),
        ("normal_y", ctypes.c_int32),
        ("normal_z", ctypes.c_int32),
        ("distance", ctypes.c_int32),
        ("extra", ctypes.c_uint32),
    ]


class Element(ctypes.Structure):
    _fields_ = [
        ("form", ctypes.c_int),
        ("form_name", ctypes.c_char_p),
        ("type", ctypes.c_uint),
        ("prefix", ctypes.c_uint * 2),
        ("plane_only", ctypes.c_int),
        ("corner_count", ctypes.c_size_t),
        ("attribute_count", ctypes.c_uint),
        ("attr_a", ctypes.c_uint),
        ("attr_b", ctypes.c_uint),
        ("corner_bytes", ctypes.c_uint),
        ("sub_records", ctypes.c_size_t),
        ("stored_plane", PlaneRecord),
        ("normal", ctypes.c_float * 3),
        ("distance", ctypes.c_float),
        ("coplanar", ctypes.c_int),
        ("off_plane_vertex", ctypes.c_int),
        ("off_plane_distance", ctypes.c_double),
    ]


class Check(ctypes.Structure):
    _fields_ = [
        ("valid", ctypes.c_int),
        ("fault", ctypes.c_int),
        ("element", ctypes.c_int),
        ("reached", ctypes.c_size_t),
        ("depth", ctypes.c_int),
        ("message", ctypes.c_char * MESSAGE_SIZE),
    ]


Bytes = ctypes.POINTER(ctypes.c_uint8)


class NewElement(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_uint),
        ("prefix", ctypes.c_uint * 2),
        ("corner_count", ctypes.c_size_t),
        ("nodes", Bytes),
        ("second_bytes", Bytes),
        ("third_bytes", Bytes),
        ("attr_a", ctypes.c_uint),
        ("attr_b", ctypes.c_uint),
        ("stored_plane", PlaneRecord),
    ]


class NewModel(ctypes.Structure):
    _fields_ = [
        ("header_word", ctypes.c_uint),
        ("texture", ctypes.c_char_p),
        ("texture_length", ctypes.c_size_t),
        ("inserts", Bytes),
        ("insert_records", ctypes.c_size_t),
        ("nodes", ctypes.POINTER(NewNode)),
        ("node_count", ctypes.c_size_t),
        ("elements", ctypes.POINTER(NewElement)),
        ("element_count", ctypes.c_size_t),
    ]


CancelCallback = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p)
ProgressCallback = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_uint64, ctypes.c_double)


class SequenceOptions(ctypes.Structure):
    _fields_ = [
        ("size", ctypes.c_size_t),
        ("time_limit", ctypes.c_double),
        ("max_steps", ctypes.c_uint64),
        ("memory_budget", ctypes.c_size_t),
        ("find_core", ctypes.c_int),
        ("prune", ctypes.c_int),
        ("cancel", CancelCallback),
        ("progress", ProgressCallback),
        ("user", ctypes.c_void_p),
    ]


class SequenceSummary(ctypes.Structure):
    _fields_ = [
        ("outcome", ctypes.c_int),
        ("element_count", ctypes.c_size_t),
        ("depth", ctypes.c_int),
        ("root_element", ctypes.c_uint),
        ("tree_nodes", ctypes.c_size_t),
        ("tree_root", ctypes.c_int32),
        ("steps", ctypes.c_uint64),
        ("seconds", ctypes.c_double),
        ("core_size", ctypes.c_size_t),
        ("core_reduced", ctypes.c_int),
        ("sentence", ctypes.c_char * MESSAGE_SIZE),
    ]


def _names() -> List[str]:
    """The library's file names on this system, the first to be tried first."""
    if sys.platform == "win32":
        return ["kvx.dll"]
    if sys.platform == "darwin":
        return ["libkvx.1.dylib"]
    return ["libkvx.so.1"]


def _load() -> ctypes.CDLL:
    """The library beside this package first (a bundle, Blender's add-on,
    the build), then the system's."""
    here = os.path.dirname(os.path.abspath(__file__))
    tried = []
    for name in _names():
        path = os.path.join(here, name)
        if os.path.exists(path):
            return ctypes.CDLL(path)
        tried.append(path)
    last: Optional[OSError] = None
    for name in _names():
        try:
            return ctypes.CDLL(name)
        except OSError as error:
            last = error
            tried.append(name)
    raise ImportError(
        "kvx: the library was found neither beside the package nor on the system "
        "(tried " + ", ".join(tried) + ")" + (": " + str(last) if last else "")
    )


lib = _load()

_P = ctypes.POINTER
_E = _P(Error)
_MODEL = ctypes.c_void_p
_SEQUENCE = ctypes.c_void_p

_SIGNATURES = {
    "kvx_version": (ctypes.c_char_p, []),
    "kvx_version_number": (ctypes.c_uint, []),
    "kvx_free": (None, [ctypes.c_void_p]),
    "kvx_model_load_file": (ctypes.c_int, [ctypes.c_char_p, _P(_MODEL), _E]),
    "kvx_model_load_bytes": (ctypes.c_int, [ctypes.c_char_p, ctypes.c_size_t, _P(_MODEL), _E]),
    "kvx_model_copy": (ctypes.c_int, [_MODEL, _P(_MODEL), _E]),
    "kvx_model_free": (None, [_MODEL]),
    "kvx_model_to_bytes": (ctypes.c_int, [_MODEL, _P(Bytes), _P(ctypes.c_size_t), _E]),
    "kvx_model_header_of": (ctypes.c_int, [_MODEL, _P(Header), _E]),
    "kvx_model_insert": (ctypes.c_int, [_MODEL, ctypes.c_size_t, ctypes.c_uint8 * 8, _E]),
    "kvx_model_node": (ctypes.c_int, [_MODEL, ctypes.c_size_t, _P(Node), _E]),
    "kvx_model_element": (ctypes.c_int, [_MODEL, ctypes.c_size_t, _P(Element), _E]),
    "kvx_model_element_corners": (
        ctypes.c_int,
        [_MODEL, ctypes.c_size_t, Bytes, Bytes, Bytes, _E],
    ),
    "kvx_model_link": (
        ctypes.c_int,
        [_MODEL, ctypes.c_size_t, _P(ctypes.c_uint), _P(ctypes.c_uint), _E],
    ),
    "kvx_model_check": (ctypes.c_int, [_MODEL, _P(Check), _E]),
    "kvx_model_painter_order": (
        ctypes.c_int,
        [
            _MODEL,
            ctypes.c_double,
            ctypes.c_double,
            ctypes.c_double,
            _P(ctypes.c_int32),
            _P(ctypes.c_size_t),
            ctypes.c_char_p,
            ctypes.c_size_t,
            _E,
        ],
    ),
    "kvx_model_set_node": (
        ctypes.c_int,
        [_MODEL, ctypes.c_size_t, ctypes.c_double, ctypes.c_double, ctypes.c_double, _E],
    ),
    "kvx_model_add_node": (
        ctypes.c_int,
        [_MODEL, ctypes.c_double, ctypes.c_double, ctypes.c_double, _P(ctypes.c_size_t), _E],
    ),
    "kvx_model_element_warning": (
        ctypes.c_int,
        [_MODEL, ctypes.c_size_t, ctypes.c_char_p, ctypes.c_size_t, _E],
    ),
    "kvx_float_text": (ctypes.c_int, [ctypes.c_float, ctypes.c_char_p, ctypes.c_size_t, _E]),
    "kvx_new_element_init": (None, [_P(NewElement)]),
    "kvx_model_add_element": (ctypes.c_int, [_MODEL, _P(NewElement), _E]),
    "kvx_model_remove_element": (ctypes.c_int, [_MODEL, ctypes.c_size_t, _E]),
    "kvx_model_build": (ctypes.c_int, [_P(NewModel), _P(_MODEL), _E]),
    "kvx_sequence_options_init": (None, [_P(SequenceOptions)]),
    "kvx_model_sequence": (
        ctypes.c_int,
        [_MODEL, _P(SequenceOptions), _P(_SEQUENCE), _E],
    ),
    "kvx_sequence_free": (None, [_SEQUENCE]),
    "kvx_sequence_summary_of": (ctypes.c_int, [_SEQUENCE, _P(SequenceSummary), _E]),
    "kvx_sequence_link": (
        ctypes.c_int,
        [_SEQUENCE, ctypes.c_size_t, _P(ctypes.c_uint), _P(ctypes.c_uint), _E],
    ),
    "kvx_sequence_tree_node": (
        ctypes.c_int,
        [
            _SEQUENCE,
            ctypes.c_size_t,
            _P(ctypes.c_int32),
            _P(ctypes.c_int32),
            _P(ctypes.c_int32),
            _E,
        ],
    ),
    "kvx_sequence_core_member": (
        ctypes.c_int,
        [_SEQUENCE, ctypes.c_size_t, _P(ctypes.c_int32), _P(ctypes.c_int32), _E],
    ),
    "kvx_model_store": (ctypes.c_int, [_MODEL, _SEQUENCE, _E]),
    "kvx_model_save": (ctypes.c_int, [_MODEL, ctypes.c_char_p, ctypes.c_uint, _E]),
    "kvx_save_many": (
        ctypes.c_int,
        [_P(_MODEL), _P(ctypes.c_char_p), ctypes.c_size_t, ctypes.c_uint, _E],
    ),
}

for _name, (_result, _arguments) in _SIGNATURES.items():
    _function = getattr(lib, _name)
    _function.restype = _result
    _function.argtypes = _arguments
