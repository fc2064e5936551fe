"""How the real client draws on this machine: under Xvfb its OpenGL is Mesa's software
rasteriser, so the view is drawn by Qt Quick's software backend and the engine composites on
the CPU (its renderers are told so on their command line); a choice made in the environment
(QSG_RHI_BACKEND=opengl) keeps the OpenGL path. Both paths draw the same pixels: screenshots
of a still page with text, colours, a gradient, borders, a picture and transparency are
compared with each other."""

import os
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Session, service_port, wait_for  # noqa: E402
from standin import StandIn, html  # noqa: E402

BUILD = os.environ.get("QUORVEX_BUILD_DIR", "build")

# A still page (nothing blinks or moves, no field has the focus) that exercises what the two
# compositors could draw differently: text in two scripts and sizes, solid and translucent
# fills, a gradient, rounded borders, a scaled bitmap and a transformed box.
PIXEL = ("data:image/svg+xml," "%3Csvg xmlns='http://www.w3.org/2000/svg' width='4' height='4'%3E"
         "%3Crect width='2' height='2' fill='red'/%3E%3Crect x='2' y='2' width='2' height='2'"
         " fill='blue'/%3E%3C/svg%3E")
STILL_PAGE = html("""<div style="padding:40px;font:32px sans-serif">Time left: 89:59
<span style="font-size:20px">剩余时间 考试</span></div>
<div style="margin:0 40px;height:120px;background:linear-gradient(90deg,#0a3,#fd0 60%%,#c03)"></div>
<div style="margin:20px 40px;width:300px;height:80px;border:6px solid #236;border-radius:24px;
 background:rgba(0,80,200,0.35)"></div>
<img src="%s" style="margin:0 40px;width:96px;height:96px;image-rendering:pixelated">
<div style="margin:30px 80px;width:160px;height:60px;background:#835;transform:rotate(8deg)"></div>
<p style="margin:0 40px;font:16px serif">Question 1 of 40. Read each question carefully.</p>"""
                  % PIXEL)


def routes():
    return {"/": lambda st, req: (200, "text/html", STILL_PAGE)}


def renderer_command_lines(session):
    return [line for line in session.engine_subprocesses() if re.search(r"--type=renderer\b", line)]


def show_page(env, shot):
    """Starts the client on the still page and returns (renderer command lines, pixels)."""
    port = service_port(os.path.abspath(BUILD))
    with StandIn(port, routes()) as svc, Session(BUILD, port=None) as s:
        s.start_client(env=env)
        s.main_window()
        wait_for("the page", lambda: any(r.startswith("GET /login ") for r in svc.requests()), 30)
        wait_for("the page drawn", lambda: s.region_ink(40, 200, 600, 120) > 20000, 30)
        time.sleep(1.5)  # nothing left to draw
        renderers = renderer_command_lines(s)
        s.x(["import", "-window", "root", "-depth", "8", "rgb:" + shot])
        s.screenshot(shot + ".png")
        with open(shot, "rb") as f:
            pixels = f.read()
        s.client.terminate()
        s.wait_exit(15)
        return renderers, pixels


class Rendering(unittest.TestCase):
    def test_software_path_on_this_machine_draws_what_the_opengl_path_draws(self):
        out = os.path.join(os.path.abspath(BUILD), "test-rendering")
        os.makedirs(out, exist_ok=True)
        # The engine's GPU is left as the client decides (the other tests turn it off).
        engine = {"QTWEBENGINE_CHROMIUM_FLAGS": ""}
        chosen, chosen_pixels = show_page(engine, os.path.join(out, "chosen.rgb"))
        forced, forced_pixels = show_page(dict(engine, QSG_RHI_BACKEND="opengl"),
                                          os.path.join(out, "opengl.rgb"))
        self.assertTrue(chosen and forced, "a renderer process in each run")
        self.assertTrue(all("--disable-gpu-compositing" in c for c in chosen),
                        "software compositing on a software rasteriser: %s" % chosen)
        self.assertFalse(any("--disable-gpu-compositing" in c for c in forced),
                         "the environment's choice of OpenGL stands: %s" % forced)
        # One raster worker on the software path only; the OpenGL path keeps the engine's own
        # count for the machine.
        self.assertTrue(all(re.search(r"--num-raster-threads=1\b", c) for c in chosen), chosen)
        self.assertFalse(any(re.search(r"--num-raster-threads=1\b", c) for c in forced), forced)
        self.assertEqual(len(chosen_pixels), len(forced_pixels))
        differing = sum(1 for i in range(0, len(chosen_pixels), 3)
                        if chosen_pixels[i:i + 3] != forced_pixels[i:i + 3])
        self.assertEqual(differing, 0, "pixels that differ between the two paths (screenshots"
                         " in %s)" % out)


if __name__ == "__main__":
    unittest.main()
