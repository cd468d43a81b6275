"""The KVX add-on in a headless Blender (run by blender_test.sh):

  blender -b --factory-startup --python-exit-code 1 --python addon_test.py -- \
      ADDON_PARENT PYTHON_PACKAGE_PARENT SAMPLES EXPECTED KVX [SLOW_MODEL]

EXPECTED holds kvxseq's OUTPUT.KVX for every sample as NAME.KVX (none for a
sample kvxseq cannot sequence); KVX is the kvx program, whose check command
judges what the add-on writes; SLOW_MODEL is a model whose search takes
seconds when it is not pruned.
"""

import math
import os
import subprocess
import sys
import tempfile
import time
import unittest

argv = sys.argv[sys.argv.index("--") + 1:]
ADDON_PARENT, PACKAGE_PARENT, SAMPLES, EXPECTED, KVX_PROGRAM = argv[:5]
# A model whose search step by step takes seconds ("" where none was made).
SLOW_MODEL = argv[5] if len(argv) > 5 else ""
sys.path.insert(0, PACKAGE_PARENT)
sys.path.insert(0, ADDON_PARENT)

import bpy  # noqa: E402
import kvx  # noqa: E402
import io_scene_kvx  # noqa: E402
from io_scene_kvx import mesh_model as mm  # noqa: E402
from io_scene_kvx.background_search import BackgroundSearch  # noqa: E402
from mathutils import Vector  # noqa: E402

SAMPLE_NAMES = sorted(name for name in os.listdir(SAMPLES) if name.upper().endswith(".KVX"))


def sample(name):
    return os.path.join(SAMPLES, name)


def read(path):
    with open(path, "rb") as stream:
        return stream.read()


def expected(name):
    path = os.path.join(EXPECTED, name)
    return read(path) if os.path.exists(path) else None


def point(node):
    return (node.x, node.y, node.z)


def attribute(mesh, name):
    values = [0] * len(mesh.attributes[name].data)
    mesh.attributes[name].data.foreach_get("value", values)
    return values


class AddonCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        io_scene_kvx.register()

    @classmethod
    def tearDownClass(cls):
        io_scene_kvx.unregister()

    def setUp(self):
        bpy.ops.wm.read_factory_settings(use_empty=False)
        self.scratch = tempfile.TemporaryDirectory()
        self.addCleanup(self.scratch.cleanup)

    def out(self, name):
        return os.path.join(self.scratch.name, name)

    def import_sample(self, name, **options):
        self.assertEqual(bpy.ops.import_scene.kvx(filepath=sample(name), **options), {'FINISHED'})
        return bpy.context.active_object

    def export(self, obj, name, **options):
        bpy.context.view_layer.objects.active = obj
        path = self.out(name)
        return bpy.ops.export_scene.kvx(filepath=path, **options), path

    def refused(self, obj, *fragments):
        """Export is refused with a report holding one of the fragments, and
        writes nothing."""
        with self.assertRaises(RuntimeError) as refusal:
            self.export(obj, "REFUSED.KVX")
        self.assertTrue(any(f in str(refusal.exception) for f in fragments), str(refusal.exception))
        self.assertEqual(os.listdir(self.scratch.name), [])

    def check(self, path):
        run = subprocess.run([KVX_PROGRAM, "check", path], capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)


class ImportAndUnchangedExport(AddonCase):
    def test_every_sample(self):
        for name in SAMPLE_NAMES:
            with self.subTest(name):
                bpy.ops.wm.read_factory_settings(use_empty=False)
                obj = self.import_sample(name)
                model = kvx.load(read(sample(name)))
                mesh = obj.data
                self.assertEqual(len(mesh.vertices), model.node_count)
                with_faces = [e for e, element in enumerate(model.elements) if mm.has_face(element)]
                self.assertEqual(attribute(mesh, mm.ELEMENT_ATTRIBUTE), with_faces)
                for polygon, e in zip(mesh.polygons, with_faces):
                    element = model.elements[e]
                    self.assertEqual(
                        [mesh.vertices[v].co[:] for v in polygon.vertices][0],
                        point(model.nodes[element.nodes[0]]))
                    # The winding that makes Blender's normal the element's plane.
                    self.assertGreater(polygon.normal.dot(Vector(element.plane.normal)), 0.99)
                bytes_expected = expected(name)
                if bytes_expected is None:
                    self.refused(obj, "nothing was written")
                    continue
                # The faces show the sequence kvx finds, drawn from the camera.
                result = model.sequence()
                model.store(result)
                links = [[-1 if link == kvx.NO_LINK else link for link in result.links[e]]
                         for e in with_faces]
                self.assertEqual(attribute(mesh, mm.FRONT_ATTRIBUTE), [f for f, _ in links])
                self.assertEqual(attribute(mesh, mm.BACK_ATTRIBUTE), [b for _, b in links])
                order = list(model.painter_order(bpy.context.scene.camera.matrix_world.translation))
                self.assertEqual(attribute(mesh, mm.RANK_ATTRIBUTE),
                                 [order.index(e) + 1 for e in with_faces])
                depths = attribute(mesh, mm.DEPTH_ATTRIBUTE)
                self.assertEqual(depths[with_faces.index(result.root_element)], 1)
                self.assertEqual(max(depths), result.depth)
                status, path = self.export(obj, name)
                self.assertEqual(status, {'FINISHED'})
                self.assertEqual(read(path), bytes_expected)
                os.remove(path)

    def test_axes_and_scale_come_back(self):
        obj = self.import_sample("HOUSE.KVX", axis_forward='-Z', axis_up='Y', global_scale=0.02)
        # The model's +y is Blender's +z then.
        self.assertAlmostEqual(max(v.co.z for v in obj.data.vertices), 0.02 * max(
            n.y for n in kvx.load(read(sample("HOUSE.KVX"))).nodes), places=5)
        status, path = self.export(obj, "HOUSE.KVX")
        self.assertEqual(read(path), expected("HOUSE.KVX"))

    def test_a_write_that_fails_is_reported(self):
        obj = self.import_sample("HOUSE.KVX")
        folder = self.out("FOLDER.KVX")
        os.mkdir(folder)
        with self.assertRaises(RuntimeError) as refusal:
            bpy.ops.export_scene.kvx(filepath=folder)
        self.assertIn(folder, str(refusal.exception))
        self.assertEqual(os.listdir(folder), [])

    def test_damaged_file_is_named(self):
        damaged = self.out("DAMAGED.KVX")
        with open(damaged, "wb") as stream:
            stream.write(read(sample("HOUSE.KVX"))[:30])
        with self.assertRaises(RuntimeError) as refusal:
            bpy.ops.import_scene.kvx(filepath=damaged)
        self.assertIn(damaged, str(refusal.exception))


class EditedExport(AddonCase):
    def test_moved_nodes_equal_the_same_edit_through_the_module(self):
        obj = self.import_sample("HOUSE.KVX")
        moves = {0: (3, 0, -2), 11: (0, 5, 0)}
        for vertex, offset in moves.items():
            obj.data.vertices[vertex].co += Vector(offset)
        status, path = self.export(obj, "MOVED.KVX")
        self.assertEqual(status, {'FINISHED'})
        self.check(path)
        model = kvx.load(read(sample("HOUSE.KVX")))
        for node, offset in moves.items():
            model.set_node(node, *(c + d for c, d in zip(point(model.nodes[node]), offset)))
        model.store(model.sequence())
        self.assertEqual(read(path), model.to_bytes())

    def test_removed_and_added_faces(self):
        obj = self.import_sample("SHIP.KVX")
        before = kvx.load(read(sample("SHIP.KVX"))).element_count
        mesh = obj.data
        bpy.ops.object.mode_set(mode='EDIT')
        bpy.ops.mesh.select_all(action='DESELECT')
        bpy.ops.object.mode_set(mode='OBJECT')
        mesh.polygons[0].select = True
        bpy.ops.object.mode_set(mode='EDIT')
        bpy.ops.mesh.delete(type='ONLY_FACE')
        bpy.ops.object.mode_set(mode='OBJECT')
        status, path = self.export(obj, "FEWER.KVX")
        self.assertEqual(status, {'FINISHED'})
        self.check(path)
        self.assertEqual(kvx.load(read(path)).element_count, before - 1)
        # A square far above, on four new vertices.
        bpy.ops.object.mode_set(mode='EDIT')
        bpy.ops.mesh.select_all(action='DESELECT')
        bpy.ops.mesh.primitive_plane_add(size=20, location=(0, 0, 300))
        bpy.ops.object.mode_set(mode='OBJECT')
        status, path = self.export(obj, "MORE.KVX")
        self.check(path)
        model = kvx.load(read(path))
        self.assertEqual(model.element_count, before)
        self.assertEqual(model.node_count, len(mesh.vertices))
        self.assertEqual(sorted(model.elements[-1].nodes),
                         list(range(model.node_count - 4, model.node_count)))

    def test_new_vertices_keep_the_sub_element_records(self):
        if not SLOW_MODEL:
            self.skipTest("no benchmark models, whose folder holds SUBRECS.KVX")
        source = os.path.join(os.path.dirname(SLOW_MODEL), "SUBRECS.KVX")
        records = [e.sub_records for e in kvx.load(read(source)).elements]
        self.assertTrue(any(records))
        obj = self.import_sample(source)
        bpy.ops.object.mode_set(mode='EDIT')
        bpy.ops.mesh.select_all(action='DESELECT')
        bpy.ops.mesh.primitive_plane_add(size=20, location=(0, 0, 300))
        bpy.ops.object.mode_set(mode='OBJECT')
        status, path = self.export(obj, "GROWN.KVX")
        self.assertEqual(status, {'FINISHED'})
        self.check(path)
        model = kvx.load(read(path))
        self.assertEqual(model.node_count, len(obj.data.vertices))
        self.assertEqual([e.sub_records for e in model.elements[:len(records)]], records)

    def test_a_face_with_other_corners_keeps_its_record(self):
        path = self.out("MARKED.KVX")
        model = kvx.Model.build(
            [(0, 0, 0), (40, 0, 0), (40, 40, 0), (0, 40, 0), (0, 0, 30)],
            [kvx.NewElement(nodes=(0, 1, 2, 3), attr_a=7), kvx.NewElement(nodes=(0, 1, 4), attr_a=9)],
            texture=b"MARKED")
        with open(path, "wb") as stream:
            stream.write(model.to_bytes())
        obj = self.import_sample(path)
        os.remove(path)
        obj.data.polygons[0].flip()
        status, path = self.export(obj, "FLIPPED.KVX")
        exported = kvx.load(read(path))
        self.assertEqual([e.attr_a for e in exported.elements], [9, 7])
        self.assertEqual(exported.texture, b"MARKED")
        # Flipped, as Blender flips a face: the first corner stays first.
        self.assertEqual(list(exported.elements[1].nodes), [0, 3, 2, 1])

    def test_a_cube_made_in_blender(self):
        bpy.ops.object.select_all(action='DESELECT')
        bpy.ops.mesh.primitive_cube_add(size=100)
        obj = bpy.context.active_object
        status, path = self.export(obj, "CUBE.KVX")
        self.assertEqual(status, {'FINISHED'})
        self.check(path)
        model = kvx.load(read(path))
        self.assertEqual((model.node_count, model.element_count), (8, 6))
        self.assertEqual(sorted(point(n) for n in model.nodes),
                         sorted((x, y, z) for x in (-50, 50) for y in (-50, 50) for z in (-50, 50)))
        # Exported with the planes' winding, every plane faces out of the cube.
        for element in model.elements:
            centre = sum((Vector(point(model.nodes[n])) for n in element.nodes), Vector()) / 4
            self.assertGreater(centre.dot(Vector(element.plane.normal)), 0)

    def test_a_coordinate_beyond_16_bits_is_refused(self):
        # Beyond 16 bits; beyond the 32 bits the C interface takes; no number.
        for coordinate in (40000.0, -33000.0, 1e10, -1e10, math.inf, math.nan):
            with self.subTest(coordinate):
                bpy.ops.wm.read_factory_settings(use_empty=True)
                obj = self.import_sample("CUBE.KVX")
                obj.data.vertices[3].co.x = coordinate
                self.refused(obj, "vertex 3")

    def test_meshes_beyond_a_record_are_refused(self):
        # 256 corners: one more than a record's count byte holds, on nodes a
        # byte can still name.
        circle = [(1000 * math.cos(k / 256 * math.tau), 1000 * math.sin(k / 256 * math.tau), 0)
                  for k in range(256)]
        shapes = (
            ("a face with more corners than a record holds", ("face 0",), circle, [list(range(256))]),
        )
        # 288 triangles on 169 nodes, beyond the elements a sequence can name.
        grid_vertices = [(x * 10, y * 10, (x * y) % 3) for y in range(13) for x in range(13)]
        grid_faces = [face for y in range(12) for x in range(12) for face in (
            [y * 13 + x, y * 13 + x + 1, (y + 1) * 13 + x + 1],
            [y * 13 + x, (y + 1) * 13 + x + 1, (y + 1) * 13 + x])]
        triangles = [(t * 10 + dx, dy, 0) for t in range(100) for dx, dy in ((0, 0), (5, 0), (0, 5))]
        shapes += (
            ("more faces than a sequence holds", ("288", "face 255"), grid_vertices, grid_faces),
            ("more nodes used by faces than a record can name", ("face 85",),
             triangles, [[3 * t, 3 * t + 1, 3 * t + 2] for t in range(100)]),
        )
        for title, fragments, vertices, faces in shapes:
            with self.subTest(title):
                bpy.ops.wm.read_factory_settings(use_empty=True)
                mesh = bpy.data.meshes.new(title)
                mesh.from_pydata(vertices, [], faces)
                obj = bpy.data.objects.new(title, mesh)
                bpy.context.collection.objects.link(obj)
                self.refused(obj, *fragments)


class SequenceInTheEditor(AddonCase):
    def test_the_core_of_cross_is_selected(self):
        obj = self.import_sample("CROSS.KVX")
        mesh = obj.data
        for source in ("import", "operator"):
            with self.subTest(source):
                if source == "operator":
                    self.assertEqual(bpy.ops.object.kvx_sequence(), {'FINISHED'})
                self.assertEqual([p.select for p in mesh.polygons], [True, True])
                group = obj.vertex_groups[mm.CORE_GROUP]
                members = [v.index for v in mesh.vertices
                           if any(g.group == group.index for g in v.groups)]
                self.assertEqual(members, list(range(len(mesh.vertices))))

    def test_an_edited_mesh_is_sequenced_and_coloured(self):
        obj = self.import_sample("HOUSE.KVX")
        obj.data.vertices[0].co.x -= 4
        # From Edit Mode, as from the Mesh menu: the mode stays.
        bpy.ops.object.mode_set(mode='EDIT')
        self.assertEqual(bpy.ops.object.kvx_sequence(), {'FINISHED'})
        self.assertEqual(obj.mode, 'EDIT')
        bpy.ops.object.mode_set(mode='OBJECT')
        mesh = obj.data
        ranks = attribute(mesh, mm.RANK_ATTRIBUTE)
        self.assertEqual(sorted(ranks), list(range(1, len(mesh.polygons) + 1)))
        self.assertEqual(min(attribute(mesh, mm.DEPTH_ATTRIBUTE)), 1)
        colours = mesh.color_attributes[mm.RANK_COLOURS]
        first = [f for f, r in enumerate(ranks) if r == 1][0]
        last = [f for f, r in enumerate(ranks) if r == len(ranks)][0]
        loop = mesh.polygons[first].loop_start
        self.assertNotEqual(colours.data[loop].color[:],
                            colours.data[mesh.polygons[last].loop_start].color[:])
        self.assertNotIn(True, [p.select for p in mesh.polygons])
        # What the operator kept is what export writes for the edited mesh.
        status, path = self.export(obj, "EDITED.KVX")
        self.check(path)
        self.assertEqual(mm.base64.b64decode(obj[mm.SOURCE_PROPERTY]), read(path))


class SearchInTheBackground(unittest.TestCase):
    """What the operator's modal part polls: the search in a thread."""

    def test_it_reports_progress_and_stops_when_asked(self):
        if not SLOW_MODEL:
            self.skipTest("no slow model was made (the benchmarks are not built)")
        # The time limit only bounds a search that would not stop.
        search = BackgroundSearch(kvx.load(SLOW_MODEL), prune=False, time_limit=60).start()
        self.addCleanup(search.wait)
        self.addCleanup(search.stop)
        deadline = time.monotonic() + 30
        while search.steps == 0 and search.running and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertTrue(search.running, "the slow model's search ended by itself")
        self.assertGreater(search.steps, 0, "no progress was told")
        self.assertIn("steps", search.status())
        search.stop()
        self.assertTrue(search.wait(10), "the search did not stop")
        self.assertIsNone(search.error)
        self.assertIs(search.result.outcome, kvx.Outcome.CANCELLED)

    def test_it_hands_over_the_result(self):
        search = BackgroundSearch(kvx.load(sample("HOUSE.KVX"))).start()
        self.assertTrue(search.wait(30))
        self.assertTrue(search.result.found)
        search = BackgroundSearch(kvx.load(sample("HOUSE.KVX")), no_such_option=1).start()
        self.assertTrue(search.wait(30))
        self.assertIsInstance(search.error, TypeError)


class WorkbenchRender(AddonCase):
    def test_the_house_shows(self):
        self.import_sample("HOUSE.KVX", global_scale=0.03)
        scene = bpy.context.scene
        scene.render.engine = 'BLENDER_WORKBENCH'
        scene.render.resolution_x, scene.render.resolution_y = 96, 72
        scene.render.resolution_percentage = 100
        scene.render.image_settings.file_format = 'PNG'
        scene.render.filepath = self.out("house.png")
        bpy.ops.render.render(write_still=True)
        image = bpy.data.images.load(scene.render.filepath)
        pixels = list(image.pixels)
        rgb = [tuple(round(c, 3) for c in pixels[k:k + 3]) for k in range(0, len(pixels), 4)]
        background = rgb[0]
        shown = sum(1 for p in rgb if p != background)
        self.assertGreater(shown, len(rgb) // 20, "the render is all background")


if __name__ == "__main__":
    outcome = unittest.main(argv=[sys.argv[0]], exit=False, verbosity=2).result
    sys.exit(0 if outcome.wasSuccessful() else 1)
