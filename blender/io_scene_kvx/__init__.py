"""KVX models in Blender: import, sequence in the editor, export.

File > Import > KVX makes one mesh object of a model: one vertex per node,
one face per element with three or more corners, face attributes with each
element's index, links, drawing rank and depth, and the unorderable core as
the vertex group "KVX core" when the model cannot be sequenced. Object >
Sequence KVX sequences the mesh as it is now; File > Export > KVX writes it
as a model, always sequenced afresh. All of the format's work is done by
the kvx library, through its Python package.
"""

bl_info = {
    "name": "KVX models",
    "author": "the kvxseq authors",
    "version": (1, 0, 0),
    "blender": (3, 4, 0),
    "location": "File > Import/Export > KVX; Object > Sequence KVX",
    "description": "Import, sequence and export KVX models with their painter's-algorithm drawing order",
    "category": "Import-Export",
}

import bpy
from bpy.props import BoolProperty, EnumProperty, FloatProperty, StringProperty
from bpy_extras.io_utils import ExportHelper, ImportHelper, axis_conversion, orientation_helper
from mathutils import Matrix, Vector

from . import library
from .background_search import BackgroundSearch
from . import mesh_model as mm
from . import shown_sequence

WINDING_ITEMS = (
    (mm.WINDING_PLANES, "Normals Follow the Planes",
     "Turn each face so that Blender's normal points where the element's plane faces"),
    (mm.WINDING_FILE, "Corners as Stored",
     "Keep the corners in the file's order (Blender's normals then face the other way)"),
)

TIME_LIMIT_DESCRIPTION = "Stop the search after this many seconds (0: no limit)"


def _frame(axis_forward, axis_up, scale):
    """From model units to Blender's: the axes and the scale."""
    turn = axis_conversion(from_forward=axis_forward, from_up=axis_up).to_4x4()
    return turn @ Matrix.Scale(scale, 4)


def _time_limit(seconds):
    return seconds if seconds > 0 else None


def eye_point(context, to_model):
    """Where the drawing order is seen from, in model units: the 3D view the
    operator runs in, else the scene's camera, else far out on the model's
    -y side."""
    view = getattr(context, "region_data", None)
    if view is not None and hasattr(view, "view_matrix"):
        world = view.view_matrix.inverted().translation
    elif context.scene.camera is not None:
        world = context.scene.camera.matrix_world.translation
    else:
        return (0.0, -30000.0, 0.0)
    return tuple(to_model @ Vector(world))


def _kept_frame(obj):
    return mm.matrix_of_property(obj.get(mm.FRAME_PROPERTY))


def _kept_winding(obj):
    return obj.get(mm.WINDING_PROPERTY, mm.WINDING_PLANES)


def _kvx_or_report(operator):
    try:
        return library.load_kvx()
    except ImportError as error:
        operator.report({'ERROR'}, str(error))
        return None


@orientation_helper(axis_forward='Y', axis_up='Z')
class ImportKVX(bpy.types.Operator, ImportHelper):
    """Load a KVX model as a mesh, with its drawing order on the faces"""
    bl_idname = "import_scene.kvx"
    bl_label = "Import KVX"
    bl_options = {'REGISTER', 'UNDO', 'PRESET'}

    filename_ext = ".kvx"
    filter_glob: StringProperty(default="*.kvx;*.KVX", options={'HIDDEN'})
    global_scale: FloatProperty(name="Scale", description="Blender units per model unit",
                                min=1e-6, max=1e6, soft_min=1e-4, soft_max=1e4, default=1.0)
    winding: EnumProperty(name="Winding", items=WINDING_ITEMS, default=mm.WINDING_PLANES)
    time_limit: FloatProperty(name="Time Limit", description=TIME_LIMIT_DESCRIPTION,
                              min=0.0, default=30.0, unit='TIME_ABSOLUTE')

    def execute(self, context):
        kvx = _kvx_or_report(self)
        if kvx is None:
            return {'CANCELLED'}
        frame = _frame(self.axis_forward, self.axis_up, self.global_scale)
        try:
            obj, model = mm.import_file(kvx, context, self.filepath, frame, self.winding)
        except (OSError, mm.Refusal) as error:
            self.report({'ERROR'}, str(error))
            return {'CANCELLED'}
        # The faces show the sequence export would write: the model's own,
        # searched afresh.
        shaped = mm.MeshModel(model, list(range(model.node_count)),
                              _faces_of_elements(obj, model.element_count))
        result = model.sequence(time_limit=_time_limit(self.time_limit))
        eye = eye_point(context, (obj.matrix_world @ frame).inverted())
        # The object keeps the bytes as read (import_file), so that an
        # unchanged export starts from the very file.
        sentence = shown_sequence.show(kvx, obj, shaped, result, eye)
        for other in context.selected_objects:
            other.select_set(False)
        obj.select_set(True)
        context.view_layer.objects.active = obj
        self.report({'INFO'} if result.found else {'WARNING'}, f"{obj.name}: {sentence}")
        return {'FINISHED'}


def _faces_of_elements(obj, count):
    mesh = obj.data
    elements = [0] * len(mesh.polygons)
    mesh.attributes[mm.ELEMENT_ATTRIBUTE].data.foreach_get("value", elements)
    faces = [None] * count
    for face, element in enumerate(elements):
        faces[element] = face
    return faces


def _active_mesh(context):
    obj = context.active_object
    return obj if obj is not None and obj.type == 'MESH' else None


@orientation_helper(axis_forward='Y', axis_up='Z')
class ExportKVX(bpy.types.Operator, ExportHelper):
    """Write the active mesh as a KVX model, sequenced afresh"""
    bl_idname = "export_scene.kvx"
    bl_label = "Export KVX"
    bl_options = {'PRESET'}

    filename_ext = ".kvx"
    filter_glob: StringProperty(default="*.kvx;*.KVX", options={'HIDDEN'})
    use_import_frame: BoolProperty(
        name="As Imported", default=True,
        description="Use the axes, scale and winding the object was imported with "
                    "(a mesh that never was a KVX model takes the ones below)")
    global_scale: FloatProperty(name="Scale", description="Blender units per model unit",
                                min=1e-6, max=1e6, soft_min=1e-4, soft_max=1e4, default=1.0)
    winding: EnumProperty(name="Winding", items=WINDING_ITEMS, default=mm.WINDING_PLANES)
    time_limit: FloatProperty(name="Time Limit", description=TIME_LIMIT_DESCRIPTION,
                              min=0.0, default=30.0, unit='TIME_ABSOLUTE')

    @classmethod
    def poll(cls, context):
        return _active_mesh(context) is not None

    def invoke(self, context, event):
        if not self.filepath:
            self.filepath = _active_mesh(context).name + ".KVX"
        return ExportHelper.invoke(self, context, event)

    def execute(self, context):
        kvx = _kvx_or_report(self)
        if kvx is None:
            return {'CANCELLED'}
        obj = _active_mesh(context)
        if obj.mode == 'EDIT':
            obj.update_from_editmode()
        if self.use_import_frame and mm.FRAME_PROPERTY in obj:
            frame, winding = _kept_frame(obj), _kept_winding(obj)
        else:
            frame = _frame(self.axis_forward, self.axis_up, self.global_scale)
            winding = self.winding
        try:
            shaped = mm.model_of_object(kvx, obj, frame.inverted() @ obj.matrix_world, winding)
            result = shaped.model.sequence(time_limit=_time_limit(self.time_limit))
            count = shaped.model.element_count
            if not result.found:
                raise mm.Refusal(f"{obj.name}: {shown_sequence.sentence_of(result, count)}; "
                                 "nothing was written")
            shaped.model.store(result)
            shaped.model.save(self.filepath)
        except (OSError, mm.Refusal) as error:
            self.report({'ERROR'}, str(error))
            return {'CANCELLED'}
        self.report({'INFO'}, f"{self.filepath}: {shown_sequence.sentence_of(result, count)}")
        return {'FINISHED'}


class SequenceKVX(bpy.types.Operator):
    """Sequence the mesh as a KVX model: colour its faces by drawing rank and
    select the unorderable core when there is one"""
    bl_idname = "object.kvx_sequence"
    bl_label = "Sequence KVX"
    bl_options = {'REGISTER', 'UNDO'}

    time_limit: FloatProperty(name="Time Limit", description=TIME_LIMIT_DESCRIPTION,
                              min=0.0, default=30.0, unit='TIME_ABSOLUTE')

    @classmethod
    def poll(cls, context):
        return _active_mesh(context) is not None

    def _prepare(self, context):
        """The object and the model its mesh makes; None after a report."""
        kvx = _kvx_or_report(self)
        if kvx is None:
            return None
        obj = _active_mesh(context)
        self._edit_mode = obj.mode == 'EDIT'
        if self._edit_mode:
            bpy.ops.object.mode_set(mode='OBJECT')
        frame = _kept_frame(obj)
        try:
            self._shaped = mm.model_of_object(kvx, obj, frame.inverted() @ obj.matrix_world,
                                              _kept_winding(obj))
        except mm.Refusal as error:
            self._restore_mode()
            self.report({'ERROR'}, str(error))
            return None
        self._obj = obj
        self._kvx = kvx
        self._eye = eye_point(context, (obj.matrix_world @ frame).inverted())
        return obj

    def _restore_mode(self):
        if self._edit_mode:
            bpy.ops.object.mode_set(mode='EDIT')

    def _finish(self, context, result):
        sentence = shown_sequence.show(self._kvx, self._obj, self._shaped, result, self._eye)
        # The attributes now name this model's nodes and elements.
        mm.keep_model(self._obj, self._shaped.model.to_bytes(), _kept_frame(self._obj),
                      _kept_winding(self._obj))
        self._restore_mode()
        space = getattr(context, "space_data", None)
        if space is not None and space.type == 'VIEW_3D' and space.shading.type == 'SOLID':
            space.shading.color_type = 'VERTEX'
        self.report({'INFO'} if result.found else {'WARNING'}, f"{self._obj.name}: {sentence}")
        return {'FINISHED'}

    def execute(self, context):
        if self._prepare(context) is None:
            return {'CANCELLED'}
        return self._finish(context, self._shaped.model.sequence(
            time_limit=_time_limit(self.time_limit)))

    # From the menu: the search runs in a thread and the operator polls it
    # from a timer, showing its progress in the status bar; Esc stops it.
    def invoke(self, context, event):
        if self._prepare(context) is None:
            return {'CANCELLED'}
        self._search = BackgroundSearch(self._shaped.model,
                                        time_limit=_time_limit(self.time_limit)).start()
        self._timer = context.window_manager.event_timer_add(0.1, window=context.window)
        context.window_manager.modal_handler_add(self)
        context.workspace.status_text_set(self._search.status())
        return {'RUNNING_MODAL'}

    def modal(self, context, event):
        if event.type == 'ESC':
            self._search.stop()
        if event.type != 'TIMER':
            return {'RUNNING_MODAL'}
        if self._search.running:
            context.workspace.status_text_set(self._search.status())
            return {'RUNNING_MODAL'}
        context.window_manager.event_timer_remove(self._timer)
        context.workspace.status_text_set(None)
        if self._search.error is not None:
            self._restore_mode()
            self.report({'ERROR'}, f"{self._obj.name}: {self._search.error}")
            return {'CANCELLED'}
        return self._finish(context, self._search.result)


def _import_menu(self, context):
    self.layout.operator(ImportKVX.bl_idname, text="KVX (.kvx)")


def _export_menu(self, context):
    self.layout.operator(ExportKVX.bl_idname, text="KVX (.kvx)")


def _object_menu(self, context):
    self.layout.operator(SequenceKVX.bl_idname)


CLASSES = (ImportKVX, ExportKVX, SequenceKVX)
MENUS = (
    (bpy.types.TOPBAR_MT_file_import, _import_menu),
    (bpy.types.TOPBAR_MT_file_export, _export_menu),
    (bpy.types.VIEW3D_MT_object, _object_menu),
    (bpy.types.VIEW3D_MT_edit_mesh, _object_menu),
)


def register():
    for cls in CLASSES:
        bpy.utils.register_class(cls)
    for menu, draw in MENUS:
        menu.append(draw)


def unregister():
    for menu, draw in reversed(MENUS):
        menu.remove(draw)
    for cls in reversed(CLASSES):
        bpy.utils.unregister_class(cls)
