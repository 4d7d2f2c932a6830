#!/usr/bin/env python3
"""Makes the recordings: one clip per language and code, a scene of the
story spoken by espeak-ng over a still picture drawn here from shapes and
text, with its WebVTT captions beside it (304.mp4 and 304.vtt).

    make_scenes.py OUTPUT_DIR [--languages EN,DE] [--codes 304,311] [--jobs N]

The scripts and voices are scenes.json and voices.json beside this file.
The same inputs give the same files: no time stamps, no random seeds, one
encoder thread.
"""
import argparse
import concurrent.futures
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
FONT = os.path.join(TOP, "app", "content", "fonts", "pt_sans_narrow_bold.ttf")
MONO = os.path.join(TOP, "app", "content", "fonts", "pt_mono_regular.ttf")
WIDTH, HEIGHT = 640, 360
RATE = 22050          # espeak-ng's own sample rate
LEAD_IN, GAP, TAIL = 0.8, 0.45, 1.0  # seconds
CUE_CHARS = 90        # about two caption lines

# What a call, a wireless set and a room do to the voices.
MEDIUM = {
    "phone": "highpass=f=350,lowpass=f=3200,volume=1.6",
    "radio": "highpass=f=180,lowpass=f=4500,aecho=0.8:0.6:30:0.25",
    "room": "aecho=0.8:0.5:45:0.18",
}


def box(x, y, w, h, colour, alpha=1.0):
    return f"drawbox=x={x}:y={y}:w={w}:h={h}:color={colour}@{alpha}:t=fill"


def rain(seed, count=70):
    rnd = random.Random(seed)
    return [box(rnd.randrange(WIDTH), rnd.randrange(HEIGHT - 40), 1, rnd.randrange(10, 26), "0x9fb0c0", 0.22)
            for _ in range(count)]


def motif(name):
    """The scene's shapes: a few dark blocks and one light. The lower sixth
    stays plain for the captions."""
    s = []
    if name == "desk":
        s += [box(380, 60, 180, 150, "0x2c3a4a"), box(466, 60, 8, 150, "0x0b0d10"), box(380, 130, 180, 8, "0x0b0d10"),
              box(0, 250, WIDTH, 110, "0x1a1511"), box(120, 215, 70, 35, "0x050505"), box(138, 205, 34, 12, "0x050505"),
              box(250, 120, 60, 130, "0xe8d7a8", 0.08), box(262, 110, 36, 12, "0x3a3128")]
    elif name == "counter":
        s += [box(0, 230, WIDTH, 130, "0x1d1712"), box(0, 222, WIDTH, 10, "0x3a2e22")]
        s += [box(60 + 90 * i, 80 + 50 * j, 60, 30, "0x2a2420") for i in range(6) for j in range(2)]
        s += [box(316, 0, 2, 60, "0x444444"), box(306, 60, 22, 18, "0xf0dca0", 0.9), box(200, 78, 234, 150, "0xf0dca0", 0.05)]
    elif name == "lockers":
        s += [box(70 + 64 * i, 60 + 58 * j, 56, 50, "0x26303a") for i in range(8) for j in range(4)]
        s += [box(70 + 64 * i + 44, 60 + 58 * j + 22, 5, 8, "0x8a7c66") for i in range(8) for j in range(4)]
        s += [box(0, 300, WIDTH, 60, "0x14181c"), box(420, 40, 120, 260, "0xf0dca0", 0.05)]
    elif name == "pier":
        s += rain(196) + [box(0, 270, WIDTH, 90, "0x0c1a24"), box(0, 262, WIDTH, 10, "0x2a2a2a"),
                          box(80, 70, 70, 150, "0x1b2328"), box(88, 80, 54, 40, "0xe8c060", 0.5),
                          box(500, 40, 6, 222, "0x1a1a1a"), box(484, 36, 38, 14, "0xf0dca0", 0.9),
                          box(440, 50, 126, 212, "0xf0dca0", 0.05), box(250, 240, 14, 24, "0x080808"),
                          box(360, 240, 14, 24, "0x080808")]
    elif name == "ship":
        s += [box(0, 280, WIDTH, 80, "0x0c1a24"), box(90, 200, 460, 80, "0x07090b"), box(130, 160, 120, 40, "0x07090b"),
              box(150, 170, 14, 10, "0xe8c060", 0.7), box(190, 170, 14, 10, "0xe8c060", 0.4), box(330, 90, 6, 110, "0x07090b"),
              box(460, 110, 6, 90, "0x07090b"), box(0, 0, WIDTH, 90, "0x1e2a36", 0.5)] + rain(204, 50)
    elif name == "crates":
        s += [box(0, 290, WIDTH, 70, "0x14181c"), box(120, 200, 110, 90, "0x3a2e22"), box(240, 220, 90, 70, "0x33281e"),
              box(170, 130, 100, 70, "0x2e241a"), box(420, 20, 10, 270, "0x101010"), box(300, 20, 200, 10, "0x101010"),
              box(330, 30, 2, 90, "0x555555"), box(316, 120, 30, 20, "0x33281e"), box(100, 100, 260, 190, "0xf0dca0", 0.04)]
    elif name == "bench":
        s += [box(0, 240, WIDTH, 120, "0x1a1511"), box(140, 190, 200, 50, "0xd8cfb8", 0.18), box(180, 200, 120, 30, "0xd8cfb8", 0.25),
              box(400, 80, 10, 160, "0x222222"), box(370, 70, 70, 18, "0x333028"), box(320, 88, 170, 152, "0xf0dca0", 0.07),
              box(60, 60, 160, 110, "0x20262c")]
    elif name == "telegraph":
        s += [box(0, 250, WIDTH, 110, "0x1d1712"), box(180, 70, 280, 180, "0x26303a")]
        s += [box(190 + 22 * i, 80, 4, 160, "0x0b0d10") for i in range(13)]
        s += [box(230, 200, 180, 50, "0xf0dca0", 0.08), box(40, 40, 90, 90, "0x2c3a4a")]
    elif name == "tram":
        s += rain(270) + [box(0, 40, WIDTH, 2, "0x555555"), box(0, 300, WIDTH, 60, "0x101418"),
                          box(140, 180, 300, 110, "0x1b2328"), box(280, 42, 2, 138, "0x555555")]
        s += [box(160 + 70 * i, 200, 50, 36, "0xe8c060", 0.55) for i in range(4)]
    elif name == "chapel":
        s += [box(250 + 5 * abs(3 - i), 60 + 24 * i, 140 - 10 * abs(3 - i), 24, "0x2c3a4a", 0.6) for i in range(7)]
        s += [box(316, 60, 6, 170, "0x0b0d10"), box(0, 260, WIDTH, 100, "0x14110e"),
              box(470, 90, 90, 130, "0x3a2e22"), box(480, 104 + 26 * 0, 70, 18, "0x1a1511"), box(480, 130, 70, 18, "0x1a1511"),
              box(480, 156, 70, 18, "0x1a1511"), box(60, 200, 120, 60, "0x0d0b09"), box(120, 60, 4, 200, "0xf0dca0", 0.05)]
    elif name == "dormitory":
        s += [box(0, 270, WIDTH, 90, "0x14110e")]
        s += [box(40 + 150 * i, 220, 120, 50, "0x2a2722") for i in range(4)]
        s += [box(40 + 150 * i, 200, 26, 20, "0x3a362e") for i in range(4)]
        s += [box(560, 70, 14, 6, "0x777777"), box(546, 76, 44, 90, "0x5a3a22"), box(520, 60, 100, 140, "0xf0dca0", 0.05),
              box(200, 40, 90, 80, "0x2c3a4a")]
    return s


def escape_path(path):
    return path.replace("\\", "\\\\").replace(":", "\\:").replace("'", "\\'")


def draw(scene, lang, code, png, work):
    place = os.path.join(work, "place.txt")
    with open(place, "w", encoding="utf-8") as f:
        f.write(scene["place"][lang])
    mark = os.path.join(work, "mark.txt")
    with open(mark, "w", encoding="utf-8") as f:
        f.write(("КЕРРОУ" if lang in ("RU", "UA") else "KERROW") + "  ·  1947  ·  " + code)
    filters = motif(scene["motif"]) + [
        "vignette=angle=0.9",
        f"drawtext=fontfile='{escape_path(FONT)}':textfile='{escape_path(place)}':fontsize=24:fontcolor=0xe6d7b0:x=24:y=18",
        f"drawtext=fontfile='{escape_path(MONO)}':textfile='{escape_path(mark)}':fontsize=14:fontcolor=0x8a7c66:x=26:y=50",
        "format=gray", "format=yuv420p",
    ]
    run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
         f"color=c=0x0f1216:s={WIDTH}x{HEIGHT}:d=1:r=1", "-vf", ",".join(filters), "-frames:v", "1", png])


def speak(voice, person, text, wav):
    # espeak-ng reads the text from a file: no quoting of what is said.
    txt = wav + ".txt"
    with open(txt, "w", encoding="utf-8") as f:
        f.write(text)
    run(["espeak-ng", "-v", f"{voice}+{person['variant']}", "-p", str(person["pitch"]), "-s", str(person["speed"]),
         "-f", txt, "-w", wav])


def frames(wav):
    with wave.open(wav, "rb") as w:
        if w.getframerate() != RATE or w.getnchannels() != 1 or w.getsampwidth() != 2:
            raise RuntimeError(f"{wav}: unexpected format")
        return w.readframes(w.getnframes())


def chunks(text, limit=CUE_CHARS):
    """Cue-sized parts of a line: whole sentences where they fit, else a long
    sentence cut at spaces into parts of about equal length."""
    sentences, current = [], ""
    for word in text.split(" "):
        current = (current + " " + word).strip()
        if current.endswith((".", "?", "!", "…")):
            sentences.append(current)
            current = ""
    if current:
        sentences.append(current)
    pieces = []
    for sentence in sentences:
        count = -(-len(sentence) // limit)
        if count <= 1:
            pieces.append(sentence)
            continue
        words, target, part = sentence.split(" "), len(sentence) / count, ""
        for word in words:
            if part and len(part) + 1 + len(word) > target * 1.15 and len(pieces) < 10_000:
                pieces.append(part)
                part = word
            else:
                part = (part + " " + word).strip()
        pieces.append(part)
    parts = []
    for piece in pieces:
        if parts and len(parts[-1]) + 1 + len(piece) <= limit:
            parts[-1] += " " + piece
        else:
            parts.append(piece)
    return parts


def stamp(seconds):
    ms = int(round(seconds * 1000))
    return f"{ms // 3600000:02d}:{ms // 60000 % 60:02d}:{ms // 1000 % 60:02d}.{ms % 1000:03d}"


def make_clip(code, lang, out_file, scenes, voices):
    scene = scenes[code]
    voice = voices["languages"][lang]
    with tempfile.TemporaryDirectory(prefix="kerrow-scene-") as work:
        png = os.path.join(work, "still.png")
        draw(scene, lang, code, png, work)
        pcm = bytearray(b"\0\0" * int(LEAD_IN * RATE))
        cues = []
        for i, line in enumerate(scene["lines"]):
            person = voices["people"][line["who"]]
            wav = os.path.join(work, f"line{i}.wav")
            text = line["text"][lang]
            speak(voice, person, text, wav)
            spoken = frames(wav)
            start = len(pcm) / 2 / RATE
            length = len(spoken) / 2 / RATE
            pcm += spoken
            parts = chunks(text)
            total = sum(len(p) for p in parts)
            at = start
            for n, part in enumerate(parts):
                span = length * len(part) / total
                who = person["name"][lang]
                label = f"<v {who}>{who}: " if n == 0 else f"<v {who}>"
                cues.append((at, at + span + (GAP * 0.8 if n == len(parts) - 1 else 0), label + part))
                at += span
            pcm += b"\0\0" * int(GAP * RATE)
        pcm += b"\0\0" * int(TAIL * RATE)
        speech = os.path.join(work, "speech.wav")
        with wave.open(speech, "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(bytes(pcm))
        seconds = len(pcm) / 2 / RATE
        tmp = os.path.join(work, "clip.mp4")
        run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
             "-loop", "1", "-framerate", "4", "-i", png, "-i", speech,
             "-af", MEDIUM[scene["medium"]], "-t", f"{seconds:.3f}",
             "-c:v", "libx264", "-preset", "veryslow", "-tune", "stillimage", "-crf", "30", "-pix_fmt", "yuv420p",
             "-r", "4", "-g", "40", "-threads", "1",
             "-c:a", "aac", "-b:a", "40k", "-ac", "1", "-ar", "22050",
             "-map_metadata", "-1", "-fflags", "+bitexact", "-flags:v", "+bitexact", "-flags:a", "+bitexact",
             "-movflags", "+faststart", tmp])
        vtt = ["WEBVTT", ""]
        for n, (start, end, text) in enumerate(cues, 1):
            vtt += [str(n), f"{stamp(start)} --> {stamp(end)}", text, ""]
        vtt_tmp = os.path.join(work, "clip.vtt")
        with open(vtt_tmp, "w", encoding="utf-8", newline="\n") as f:
            f.write("\n".join(vtt))
        shutil.move(vtt_tmp, out_file[:-4] + ".vtt")
        shutil.move(tmp, out_file)


def run(command):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if result.returncode != 0:
        raise RuntimeError(f"{command[0]} failed: {result.stderr.decode(errors='replace').strip()}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--languages", default="EN,PL,DE,RU,ES,FR,IT,UA,BR")
    parser.add_argument("--codes", default="")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    args = parser.parse_args()
    with open(os.path.join(HERE, "scenes.json"), encoding="utf-8") as f:
        scenes = json.load(f)
    with open(os.path.join(HERE, "voices.json"), encoding="utf-8") as f:
        voices = json.load(f)
    codes = args.codes.split(",") if args.codes else list(scenes)
    jobs = []
    for lang in args.languages.split(","):
        folder = os.path.join(args.out, lang)
        os.makedirs(folder, exist_ok=True)
        prefix = "§" if lang in ("PL", "EN") else ""
        for code in codes:
            target = os.path.join(folder, f"{prefix}{code}.mp4")
            if os.path.getsize(target) if os.path.exists(target) else 0:
                if os.path.exists(target[:-4] + ".vtt"):
                    continue
            jobs.append((code, lang, target))
    if not jobs:
        print(f"recordings up to date in {args.out}")
        return 0
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        futures = {pool.submit(make_clip, code, lang, target, scenes, voices): (code, lang) for code, lang, target in jobs}
        for future in concurrent.futures.as_completed(futures):
            try:
                future.result()
            except Exception as error:  # one bad clip must not hide the others
                failed += 1
                print(f"make_recordings: {futures[future][1]} {futures[future][0]}: {error}", file=sys.stderr)
    print(f"made {len(jobs) - failed} recordings in {args.out}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
