#!/usr/bin/env python3
"""Writes the benchmark pages for srcpick-cli: UTF-8 HTML, mostly ASCII with
Chinese text on many lines, and an "id=...;" item on some of them.

Usage: make_pages.py FILE SIZE_MB
Prints the number of lines that hold an "id=" item, one per such line.
"""

import random
import sys


def main():
    path, megabytes = sys.argv[1], int(sys.argv[2])
    target = megabytes * 1024 * 1024
    rnd = random.Random(936)
    words = ["页面", "内容", "测试", "数据", "你好", "世界", "中文", "价格", "名称", "地址"]
    lines, size, items = [], 0, 0
    while size < target:
        kind = rnd.randrange(10)
        if kind < 3:
            line = '<li data-id="%d">%s</li>' % (rnd.randrange(10**6), "".join(rnd.choices(words, k=4)))
        elif kind < 5:
            line = '<script>var item = {id=%d; name="%s"};</script>' % (
                rnd.randrange(10**8), rnd.choice(words))
            items += 1
        else:
            line = '<div class="row"><a href="/p/%d?q=%s">%s</a> %s</div>' % (
                rnd.randrange(10**6), "x" * rnd.randrange(1, 40), rnd.choice(words), "text " * rnd.randrange(1, 8))
        data = line.encode() + b"\r\n"
        lines.append(data)
        size += len(data)
    with open(path, "wb") as out:
        out.write(b"".join(lines)[:target])
    print(items)


if __name__ == "__main__":
    main()
