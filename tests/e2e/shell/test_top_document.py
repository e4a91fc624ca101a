"""Only the app's own pages are the top document: the probe page inside the
test shell sends the window to about:blank, about:srcdoc and a blob: page
of its own, itself or from a frame, and the window keeps (or gets back)
the app's page. Frames may still hold such documents.

A blob: page, which has a response, is refused before it is shown: the
page that asked stays as it was. A blank or srcdoc document, which WebKit
shows without anything that tells the top frame from a frame, is replaced
by the app's page it left as soon as it is shown. Either way the test shell
writes "[test] refused navigation to <uri>", which the page never learns.
"""

import json
import unittest

import harness

REFUSED = "[test] refused navigation to "

# From a srcdoc frame of the page: its script sends the top window on.
FROM_A_FRAME = """
    const f = document.createElement('iframe');
    f.srcdoc = '<script>top.location.href = ' + JSON.stringify(%s) + ';<' + '/script>';
    document.body.appendChild(f);"""


class TopDocumentIsTheApps(harness.ProbePageCase):
    def test_a_blank_or_srcdoc_top_document_gives_way_to_the_apps_page(self):
        cases = [
            ("about:blank", "location.href = 'about:blank'"),
            ("about:srcdoc", "location.replace('about:srcdoc')"),
            ("about:blank", FROM_A_FRAME % json.dumps("about:blank")),
        ]
        for uri, navigate in cases:
            with self.subTest(uri=uri, navigate=navigate):
                refused = self.shell.count_stderr(REFUSED + uri)
                hellos = self.probe.hello_count
                # Not waited for: the page that runs it goes.
                self.probe.submit(op="eval", code=navigate)
                self.shell.wait_stderr_count(REFUSED + uri, refused + 1)
                hello = self.probe.wait_hello(hellos + 1)
                self.assertEqual((hello["href"], hello["isNativeShell"]), ("pluv://app.localhost/", True))
                self.assertEqual(self.eval("return location.href"), "pluv://app.localhost/")
                self.shell.wait_drawn("the app's page again")

    def test_a_blob_top_document_is_refused_and_the_page_stays(self):
        for name, navigate in [("itself", "location.href = %s"), ("from a frame", FROM_A_FRAME)]:
            with self.subTest(navigate=name):
                blob = self.eval("""
                    window.before = 'kept';
                    return URL.createObjectURL(new Blob(['<p>elsewhere</p>'], {type: 'text/html'}));""")
                refused = self.shell.count_stderr(REFUSED + blob)
                hellos = self.probe.hello_count
                self.eval((navigate % json.dumps(blob)) + "; return null")
                self.shell.wait_stderr_count(REFUSED + blob, refused + 1)
                # The same page, not a new one: nothing it held is lost.
                self.assertEqual(self.eval("return [location.href, window.before]"), ["pluv://app.localhost/", "kept"])
                self.assertEqual(self.probe.hello_count, hellos)

    def test_an_asset_of_the_app_is_no_top_document(self):
        """The app's scripts and images are of its origin, but no page: one
        sent to the top frame is refused before it is shown, and one the
        page put in the address bar is not gone back to."""
        asset = "pluv://app.localhost/probe.js"
        refused = self.shell.count_stderr(REFUSED + asset)
        hellos = self.probe.hello_count
        self.eval("window.before = 'kept'; location.href = '/probe.js'; return null")
        self.shell.wait_stderr_count(REFUSED + asset, refused + 1)
        self.assertEqual(self.eval("return [location.href, window.before]"), ["pluv://app.localhost/", "kept"])
        self.assertEqual(self.probe.hello_count, hellos)

        refused = self.shell.count_stderr(REFUSED + "about:blank")
        self.probe.submit(op="eval", code="""
            history.pushState(null, '', '/overview');
            history.pushState(null, '', '/probe.js');
            location.href = 'about:blank';""")
        self.shell.wait_stderr_count(REFUSED + "about:blank", refused + 1)
        hello = self.probe.wait_hello(hellos + 1)
        self.assertEqual(hello["href"], "pluv://app.localhost/overview")
        self.eval("history.replaceState(null, '', '/'); return null")

    def test_frames_still_hold_blank_srcdoc_and_blob_documents(self):
        self.assertEqual(self.eval("""
            const blob = URL.createObjectURL(new Blob(['<p id=b>blob</p>'], {type: 'text/html'}));
            const load = (set) => new Promise((resolve) => {
              const f = document.createElement('iframe');
              f.onload = () => resolve(f);
              set(f);
              document.body.appendChild(f);
            });
            const frames = [await load((f) => { f.src = 'about:blank'; }),
                            await load((f) => { f.srcdoc = '<p id=b>srcdoc</p>'; }),
                            await load((f) => { f.src = blob; })];
            const seen = frames.map((f) => [f.contentWindow.location.href.slice(0, 12),
                                            f.contentDocument.getElementById('b')?.textContent ?? '']);
            frames.forEach((f) => f.remove());
            return seen;"""), [["about:blank", ""], ["about:srcdoc", "srcdoc"], ["blob:pluv://", "blob"]])


if __name__ == "__main__":
    unittest.main()
