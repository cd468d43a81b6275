"""Between a Blender mesh and a kvx model.

A mesh imported from a KVX file has one vertex per node and one face per
element with three or more distinct corners; point and face attributes name
the node and element each came from, and the object keeps the file's bytes,
so that export can start from the model itself and change only what the
mesh changed: moved nodes, removed and added elements. Everything about
the format (what a record holds, a coordinate's range, how many elements a
sequence takes) is the kvx library's to say: the add-on asks it and passes
its sentence on, naming the face or vertex that caused it.
"""

import base64
import math
import os

import bpy
from mathutils import Matrix, Vector

SOURCE_PROPERTY = "kvx_file"  # the model's bytes, base64, as last read or sequenced
FRAME_PROPERTY = "kvx_frame"  # the import's axis and scale, from model units to the mesh
WINDING_PROPERTY = "kvx_winding"
NODE_ATTRIBUTE = "kvx_node"
ELEMENT_ATTRIBUTE = "kvx_element"
FRONT_ATTRIBUTE = "kvx_front"
BACK_ATTRIBUTE = "kvx_back"
RANK_ATTRIBUTE = "kvx_rank"
DEPTH_ATTRIBUTE = "kvx_depth"
CORE_GROUP = "KVX core"
RANK_COLOURS = "KVX rank"

# Winding choices, as the operators offer them.
WINDING_PLANES = "PLANES"  # faces turned so Blender's normals are the elements' planes
WINDING_FILE = "FILE"  # corners in the file's order (normals face the other way)


class Refusal(Exception):
    """One sentence for the user: why nothing was written or changed."""


def face_loop(corners, winding):
    """A face's vertex loop for an element's corners.

    The element's plane is the one through its first three corners P, Q, R
    with the normal (R - P) x (Q - P): the file's order runs clockwise seen
    from the front, and Blender's normals follow counterclockwise loops. The
    first corner stays first, so the plane through the first three corners
    is the same plane once the loop is read back.
    """
    corners = list(corners)
    if winding == WINDING_PLANES and corners:
        return [corners[0]] + corners[:0:-1]
    return corners


def element_corners(loop, winding):
    """The inverse of face_loop."""
    return face_loop(loop, winding)


def has_face(element):
    """Whether an element becomes a face: three or more corners, none twice
    (Blender cannot hold a face that visits a vertex twice)."""
    corners = element.nodes
    return not element.plane_only and len(corners) >= 3 and len(set(corners)) == len(corners)


def matrix_property(matrix):
    return [value for row in matrix for value in row]


def matrix_of_property(values):
    if values is None or len(values) != 16:
        return Matrix.Identity(4)
    return Matrix([values[0:4], values[4:8], values[8:12], values[12:16]])


def source_model(kvx, obj):
    """The model the object keeps, loaded again; None for a mesh that never was one."""
    text = obj.get(SOURCE_PROPERTY)
    if not text:
        return None
    try:
        return kvx.load(base64.b64decode(text))
    except ValueError as error:
        raise Refusal(f"{obj.name}: the KVX bytes kept on the object are damaged: {error}")


def _point(node):
    return (node.x, node.y, node.z)


def _attribute(mesh, name, domain):
    attribute = mesh.attributes.get(name)
    if attribute is not None and (attribute.domain != domain or attribute.data_type != 'INT'):
        mesh.attributes.remove(attribute)
        attribute = None
    if attribute is None:
        attribute = mesh.attributes.new(name=name, type='INT', domain=domain)
    return attribute


def set_int_attribute(mesh, name, domain, values):
    """Writes the integer attribute name (made, or made again in the right
    domain and type, when it has to be)."""
    _attribute(mesh, name, domain).data.foreach_set("value", values)


def int_attribute(mesh, name, domain, count):
    """The values of an integer attribute, None when the mesh has none."""
    attribute = mesh.attributes.get(name)
    if attribute is None or attribute.domain != domain or attribute.data_type != 'INT':
        return None
    values = [0] * count
    attribute.data.foreach_get("value", values)
    return values


def fill_mesh(mesh, model, frame, winding):
    """Makes the empty mesh the model's: vertices at its nodes, faces for its
    elements, and the attributes that tie them back to the model."""
    vertices = [frame @ Vector(_point(node)) for node in model.nodes]
    faces = []
    elements = []
    for index, element in enumerate(model.elements):
        if has_face(element):
            faces.append(face_loop(element.nodes, winding))
            elements.append(index)
    mesh.from_pydata(vertices, [], faces)
    mesh.update()
    set_int_attribute(mesh, NODE_ATTRIBUTE, 'POINT', list(range(len(vertices))))
    set_int_attribute(mesh, ELEMENT_ATTRIBUTE, 'FACE', elements)


def keep_model(obj, model_bytes, frame, winding):
    obj[SOURCE_PROPERTY] = base64.b64encode(model_bytes).decode("ascii")
    obj[FRAME_PROPERTY] = matrix_property(frame)
    obj[WINDING_PROPERTY] = winding


def import_file(kvx, context, filepath, frame, winding):
    """A new object in the active collection with the model of filepath.
    Returns (object, model); raises OSError or Refusal."""
    with open(filepath, "rb") as stream:
        data = stream.read()
    try:
        model = kvx.load(data)
    except ValueError as error:
        raise Refusal(f"{filepath}: {error}")
    name = os.path.splitext(os.path.basename(filepath))[0] or "KVX"
    mesh = bpy.data.meshes.new(name)
    fill_mesh(mesh, model, frame, winding)
    obj = bpy.data.objects.new(name, mesh)
    context.collection.objects.link(obj)
    keep_model(obj, data, frame, winding)
    return obj, model


# The C interface takes coordinates as 32-bit integers: a value beyond them
# is handed over as the nearest one, which the library then refuses as it
# refuses any coordinate its records cannot hold.
_INT32_MIN, _INT32_MAX = -2**31, 2**31 - 1


def _integer(value):
    # Half away from zero, as a modeller who typed 0.5 would expect.
    rounded = math.floor(value + 0.5) if value >= 0 else -math.floor(-value + 0.5)
    return min(max(rounded, _INT32_MIN), _INT32_MAX)


def _coordinates(points):
    """Each point in whole model units; raises Refusal for one that is not a
    number or infinite, naming its vertex."""
    coordinates = []
    for vertex, point in enumerate(points):
        if not all(math.isfinite(c) for c in point):
            raise Refusal(f"vertex {vertex}: ({point[0]}, {point[1]}, {point[2]}) "
                          "is no position")
        coordinates.append(tuple(_integer(c) for c in point))
    return coordinates


def _claims(values, limit):
    """Which of the listed indices each item keeps: the first item that names
    an index in range keeps it, later ones (copies Blender made when
    extruding or duplicating) and items out of range get None."""
    claimed = set()
    result = []
    for value in values:
        if value is not None and 0 <= value < limit and value not in claimed:
            claimed.add(value)
            result.append(value)
        else:
            result.append(None)
    return result


class MeshModel:
    """A model made from a mesh, with the correspondence between the two."""

    def __init__(self, model, node_of_vertex, face_of_element):
        self.model = model
        self.node_of_vertex = node_of_vertex  # vertex index -> node index
        self.face_of_element = face_of_element  # element index -> face index or None


def model_of_object(kvx, obj, to_model, winding):
    """The model an object's mesh describes, in model units through the matrix
    to_model (from the object's space); raises Refusal naming the vertex or
    face that cannot be written."""
    mesh = obj.data
    points = [to_model @ vertex.co for vertex in mesh.vertices]
    coordinates = _coordinates(points)
    loops = [list(polygon.vertices) for polygon in mesh.polygons]
    model = source_model(kvx, obj)
    if model is None:
        return _new_model(kvx, coordinates, loops, winding)
    return _edited_model(kvx, model, mesh, coordinates, loops, winding)


def _refuse_vertex(vertex, error):
    raise Refusal(f"vertex {vertex}: {error}")


def _built(kvx, nodes, vertex_of_node, elements=(), **parts):
    """Model.build, naming the vertex whose node the library refuses: the
    library is asked about each node on its own once it refused them all."""
    try:
        return kvx.Model.build(nodes, elements, **parts)
    except ValueError as error:
        for node, point in enumerate(nodes):
            try:
                kvx.Model.build([point], [])
            except ValueError as refusal:
                _refuse_vertex(vertex_of_node[node], refusal)
        raise Refusal(str(error))


def _add_faces(model, faces, face_of_element, loops):
    """Appends an element for each (face, node list), naming a face refused
    with its vertices (the library's sentence names nodes)."""
    for face, corners in faces:
        try:
            model.add_element(corners)
        except ValueError as error:
            loop = loops[face]
            which = ("vertices " + ", ".join(map(str, loop)) if len(loop) <= 8
                     else f"{len(loop)} corners")
            raise Refusal(f"face {face} ({which}): {error}")
        face_of_element.append(face)


def _new_model(kvx, coordinates, loops, winding):
    # Nodes that faces use come first: an element's corner names its node
    # by one byte, and loose vertices should not push a face's corners
    # beyond that.
    used = sorted({v for loop in loops for v in loop})
    used_set = set(used)
    order = used + [v for v in range(len(coordinates)) if v not in used_set]
    node_of_vertex = [None] * len(coordinates)
    for node, vertex in enumerate(order):
        node_of_vertex[vertex] = node
    model = _built(kvx, [coordinates[v] for v in order], order)
    face_of_element = []
    _add_faces(model, [(face, [node_of_vertex[v] for v in element_corners(loop, winding)])
                       for face, loop in enumerate(loops)], face_of_element, loops)
    return MeshModel(model, node_of_vertex, face_of_element)


def _edited_model(kvx, model, mesh, coordinates, loops, winding):
    node_count = model.node_count
    element_count = model.element_count
    named_nodes = int_attribute(mesh, NODE_ATTRIBUTE, 'POINT', len(coordinates))
    named_elements = int_attribute(mesh, ELEMENT_ATTRIBUTE, 'FACE', len(loops))
    node_of_vertex = _claims(named_nodes or [None] * len(coordinates), node_count)
    nodes = model.nodes
    for vertex, node in enumerate(node_of_vertex):
        if node is not None and _point(nodes[node]) != coordinates[vertex]:
            try:
                model.set_node(node, *coordinates[vertex])
            except ValueError as error:
                _refuse_vertex(vertex, error)
    # New vertices become nodes after the model's own; every other byte of
    # the model, sub-element records too, is kept.
    for vertex, node in enumerate(node_of_vertex):
        if node is None:
            try:
                node_of_vertex[vertex] = model.add_node(*coordinates[vertex])
            except ValueError as error:
                _refuse_vertex(vertex, error)

    # A face keeps its element while its corners are still the element's;
    # one whose corners changed becomes a new element at the end, with the
    # record of the element it was (its type and attribute bytes).
    wanted = [[node_of_vertex[v] for v in element_corners(loop, winding)] for loop in loops]
    claimed = _claims(named_elements or [None] * len(loops), element_count)
    elements = model.elements
    kept = {}
    for face, element in enumerate(claimed):
        if element is None:
            continue
        if list(elements[element].nodes) == wanted[face]:
            kept[element] = face
        else:
            wanted[face] = kvx.NewElement.like(elements[element], nodes=wanted[face])
    removed = [e for e in range(element_count)
               if e not in kept and has_face(elements[e])]
    for element in reversed(removed):
        model.remove_element(element)
    removed_set = set(removed)
    face_of_element = [kept.get(e) for e in range(element_count) if e not in removed_set]
    kept_faces = set(kept.values())
    _add_faces(model, [(face, corners) for face, corners in enumerate(wanted)
                       if face not in kept_faces], face_of_element, loops)
    return MeshModel(model, node_of_vertex, face_of_element)
