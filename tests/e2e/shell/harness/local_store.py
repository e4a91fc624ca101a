"""What the page keeps in its local database, read from the web view's
data folder on disk."""

from __future__ import annotations

import contextlib
import glob
import os
import sqlite3


def local_store_counts(data_home) -> dict:
    """Records per object store of the page's "pluv-local-db", read from
    WebKit's own SQLite file of it; empty while it is not readable yet."""
    pattern = os.path.join(str(data_home), "com.vdx.dev", "databases", "indexeddb", "v1", "*", "*", "IndexedDB.sqlite3")
    for path in glob.glob(pattern):
        try:
            with contextlib.closing(sqlite3.connect(f"file:{path}?mode=ro", uri=True, timeout=1)) as db:
                name = db.execute("select value from IDBDatabaseInfo where key = 'DatabaseName'").fetchone()
                if not name or name[0] != "pluv-local-db":
                    continue
                rows = db.execute(
                    "select s.name, count(r.recordID) from ObjectStoreInfo s"
                    " left join Records r on r.objectStoreID = s.id group by s.name"
                ).fetchall()
                return dict(rows)
        except sqlite3.Error:
            return {}
    return {}
