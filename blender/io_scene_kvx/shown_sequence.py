"""A model's sequence shown on its mesh: face attributes for each element's
index, links, drawing rank and depth, colours by rank, and the unorderable
core as a vertex group and selected faces."""

from . import mesh_model as mm


def _link(kvx, value):
    # The mesh names "no element" by -1.
    return -1 if value == kvx.NO_LINK else int(value)


def _depths(kvx, root, links, count):
    """Each element's depth in the tree the links make (1 at the root, 0 for
    an element the walk does not reach); a damaged sequence cannot loop."""
    depths = [0] * count
    level = [root] if 0 <= root < count else []
    depth = 1
    while level:
        following = []
        for element in level:
            if depths[element]:
                continue
            depths[element] = depth
            for child in links[element]:
                if child != kvx.NO_LINK and 0 <= child < count and not depths[child]:
                    following.append(child)
        level = following
        depth += 1
    return depths


def sentence_of(result, count):
    """What the user is told of a search."""
    if result.found:
        return f"sequenced: {count} elements, depth {result.depth}"
    if result.sentence:
        return result.sentence
    return "the search was " + ("cancelled" if result.outcome.name == "CANCELLED" else
                                "stopped by its time limit") + " before it found a sequence"


def rank_colour(rank, count):
    """Blue for the first element drawn to red for the last; grey for one the
    drawing order does not reach."""
    if rank <= 0 or count <= 0:
        return (0.5, 0.5, 0.5, 1.0)
    t = (rank - 1) / max(count - 1, 1)
    return (0.15 + 0.8 * t, 0.3 + 0.4 * (1.0 - abs(2.0 * t - 1.0)), 0.95 - 0.8 * t, 1.0)


def show(kvx, obj, shaped, result, eye):
    """Shows result (model.sequence() of shaped.model) on obj, whose mesh
    shaped was made from, seen from the eye point eye in model units; the
    model carries the sequence afterwards when one was found. The mesh's
    attributes then name the model's nodes and elements. Returns the
    sentence for the user."""
    model = shaped.model
    mesh = obj.data
    count = model.element_count
    found = result.found
    if found:
        model.store(result)
    root, links = model.root_element, model.links
    try:
        order = list(model.painter_order(eye)) if count else []
    except ValueError:  # a model beyond what a sequence can name has no order
        order = []
    ranks = [0] * count
    for place, element in enumerate(order):
        if 0 <= element < count and not ranks[element]:
            ranks[element] = place + 1
    depths = _depths(kvx, root, links, count)

    faces = len(mesh.polygons)
    element_of_face = [-1] * faces
    for element, face in enumerate(shaped.face_of_element):
        if face is not None:
            element_of_face[face] = element
    per_face = {
        mm.ELEMENT_ATTRIBUTE: element_of_face,
        mm.FRONT_ATTRIBUTE: [_link(kvx, links[e][0]) if e >= 0 else -1 for e in element_of_face],
        mm.BACK_ATTRIBUTE: [_link(kvx, links[e][1]) if e >= 0 else -1 for e in element_of_face],
        mm.RANK_ATTRIBUTE: [ranks[e] if e >= 0 else 0 for e in element_of_face],
        mm.DEPTH_ATTRIBUTE: [depths[e] if e >= 0 else 0 for e in element_of_face],
    }
    for name, values in per_face.items():
        mm.set_int_attribute(mesh, name, 'FACE', values)
    mm.set_int_attribute(mesh, mm.NODE_ATTRIBUTE, 'POINT', list(shaped.node_of_vertex))
    _colour_faces(mesh, per_face[mm.RANK_ATTRIBUTE], count)
    core = [] if found else [member.element for member in result.core]
    _show_core(obj, [shaped.face_of_element[e] for e in core
                     if 0 <= e < count and shaped.face_of_element[e] is not None])
    return sentence_of(result, count)


def _colour_faces(mesh, ranks, count):
    colours = mesh.color_attributes.get(mm.RANK_COLOURS)
    if colours is None:
        colours = mesh.color_attributes.new(mm.RANK_COLOURS, 'BYTE_COLOR', 'CORNER')
    values = []
    for polygon in mesh.polygons:
        colour = rank_colour(ranks[polygon.index], count)
        values.extend(colour * polygon.loop_total)
    colours.data.foreach_set("color", values)
    # Which colours the viewport's "Attribute" shading and a render show.
    if hasattr(mesh.color_attributes, "active_color"):
        mesh.color_attributes.active_color = colours
    if hasattr(mesh.color_attributes, "render_color_index"):
        mesh.color_attributes.render_color_index = list(mesh.color_attributes).index(colours)


def _show_core(obj, faces):
    mesh = obj.data
    group = obj.vertex_groups.get(mm.CORE_GROUP)
    if group is not None:
        obj.vertex_groups.remove(group)
    selected_faces = set(faces)
    vertices = sorted({v for f in selected_faces for v in mesh.polygons[f].vertices})
    if vertices:
        obj.vertex_groups.new(name=mm.CORE_GROUP).add(vertices, 1.0, 'REPLACE')
    chosen = set(vertices)
    mesh.vertices.foreach_set("select", [v in chosen for v in range(len(mesh.vertices))])
    edges = {key for f in selected_faces for key in mesh.polygons[f].edge_keys}
    mesh.edges.foreach_set("select", [edge.key in edges for edge in mesh.edges])
    mesh.polygons.foreach_set("select", [p.index in selected_faces for p in mesh.polygons])
    mesh.update()
