#!/usr/bin/env python3
"""Writes the regex benchmark's subject: code-like text, mostly ASCII with some
Chinese, LF and CR LF line ends, about one `id=...;` match per 200 bytes.

usage: make_subject.py OUT_936 OUT_UTF8 [SIZE_BYTES]
Both files hold the same text: OUT_936 in code page 936 (what the window
holds), OUT_UTF8 in UTF-8 (what grep and rg read). Deterministic."""
import random
import sys


def main():
    out936, out8 = sys.argv[1], sys.argv[2]
    size = int(float(sys.argv[3])) if len(sys.argv) > 3 else 50_000_000
    rnd = random.Random(20240601)
    han = "中文注释数据提取参数值页面源码解析目标用户名称地址时间类型状态结果"
    words = ["var", "function", "return", "value", "name", "data", "item", "list",
             "count", "index", "user", "page", "http", "class", "width", "title"]
    lines, total = [], 0
    while total < size:
        w = " ".join(rnd.choice(words) for _ in range(rnd.randint(3, 9)))
        r = rnd.random()
        if r < 0.36:
            value = str(rnd.randint(1, 10**6))
            if rnd.random() < 0.1:
                value += "".join(rnd.choice(han) for _ in range(2))
            line = f'{w} id={value}{rnd.choice(["", "&t=x", " a b"])}; {w}'
        elif r < 0.38:
            line = f'{w} ID="{rnd.randint(1, 99)}" {w}'  # no ';' on the line: no match
        elif r < 0.5:
            line = "// " + "".join(rnd.choice(han) for _ in range(rnd.randint(4, 20))) + " " + w
        else:
            line = f'{w} = "{w}";'
        line += "\r\n" if rnd.random() < 0.3 else "\n"
        lines.append(line)
        total += len(line.encode("gbk"))
    text = "".join(lines)
    with open(out936, "wb") as f:
        f.write(text.encode("gbk"))
    with open(out8, "wb") as f:
        f.write(text.encode("utf-8"))


if __name__ == "__main__":
    main()
