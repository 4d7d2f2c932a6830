#!/usr/bin/env python3
"""Accounts and records for bench/service/run: registers ACCOUNTS accounts on
the service at BASE (several at once, as each registration hashes a
password), saves a record well into the campaign for each, and writes into
OUT: ids, load.json (one load body a line), record.json (one record a line),
changing.json (the same records with a mark that changing.lua replaces on
every save) and tagged.json (each record with the revision it is stored at,
for the conditional saves)."""
import concurrent.futures
import json
import sys
import urllib.request

base, accounts, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]


def post(path, body, headers=None):
    request = urllib.request.Request(base + path, data=body.encode(), method="POST",
                                     headers={"Content-Type": "application/json", **(headers or {})})
    with urllib.request.urlopen(request, timeout=60) as answer:
        return answer.read().decode(), answer.headers.get("ETag", "")


def register(i):
    body = json.dumps({"newsletter": "False", "name": f"bench{i}", "email": f"bench{i}@example.org",
                       "password": "correct horse", "lang": "EN"})
    return json.loads(post("/userlogin/korbannuserregister", body)[0])["id"]


def record(uid, lead):
    r = {"userID": uid, "scenarioID": {"S": "3"}}
    for i in range(1, 5):
        r[f"Action{i}"] = {"SS": "{'toggleWitness', 'toggleArchive'}" if i < 3 else "{' ', 'A'}"}
    r["missionFinished"] = {"S": "2"}
    for i in range(11):
        r[f"Puzzle{i}"] = {"M": {c: {"S": str((i + k) % 10) if i < 7 else " "}
                                 for k, c in enumerate(["green", "yellow", "red", "blue", "black"])}}
    for i in range(11):
        r[f"puzzle{i}lead"] = {"S": (lead if i == 0 else "the gardener lied about the night of the storm")
                               if i < 7 else " "}
    return json.dumps(r, separators=(",", ":"))


with concurrent.futures.ThreadPoolExecutor(8) as pool:
    ids = list(pool.map(register, range(1, accounts + 1)))
    records = [record(uid, "the gardener lied about the night of the storm") for uid in ids]
    tags = list(pool.map(lambda r: post("/prod/saveusersettings", r)[1], records))

with open(f"{out}/ids", "w") as f:
    f.writelines(uid + "\n" for uid in ids)
with open(f"{out}/load.json", "w") as f:
    f.writelines(json.dumps({"id": uid}) + "\n" for uid in ids)
with open(f"{out}/record.json", "w") as f:
    f.writelines(r + "\n" for r in records)
with open(f"{out}/changing.json", "w") as f:
    f.writelines(record(uid, "noted at @@@@@@@@") + "\n" for uid in ids)
with open(f"{out}/tagged.json", "w") as f:
    f.writelines(f"{tag}\t{r}\n" for tag, r in zip(tags, records))
