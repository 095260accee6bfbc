#!/usr/bin/env python3
"""Writes a Chinese shop page for the marker benchmarks: HTML lines of Chinese
text, some holding a price item "价格：NNN元", others links "/p/NNN" and
"id=NNN;" items, in UTF-8 or in GBK (with a <meta charset> naming it).

Usage: make_price_page.py FILE SIZE_MB utf-8|gbk
Prints the number of price items.
"""

import random
import sys


def main():
    path, megabytes, charset = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    target = megabytes * 1024 * 1024
    rnd = random.Random(20)
    words = ["页面", "内容", "测试", "数据", "你好", "世界", "中文", "名称", "地址", "商品", "新品", "优惠"]
    head = '<html><head><meta charset="%s"><title>商品列表</title></head><body>\r\n' % charset
    parts, size, items = [head.encode(charset)], 0, 0
    while size < target:
        kind = rnd.randrange(10)
        text = "".join(rnd.choices(words, k=rnd.randrange(2, 8)))
        if kind < 2:
            line = '<li class="item"><span>%s</span> <b>价格：%d元</b></li>' % (text, rnd.randrange(1, 10**5))
            items += 1
        elif kind < 4:
            line = '<div class="row"><a href="/p/%d">%s</a> %s</div>' % (rnd.randrange(10**6), text, "文字" * rnd.randrange(1, 8))
        elif kind < 5:
            line = '<script>var item = {id=%d; name="%s"};</script>' % (rnd.randrange(10**8), text)
        else:
            line = '<p>%s，%s。价格说明：%s</p>' % (text, "".join(rnd.choices(words, k=6)), text)
        data = line.encode(charset) + b"\r\n"
        parts.append(data)
        size += len(data)
    with open(path, "wb") as out:
        out.write(b"".join(parts)[:target])
    print(items)


if __name__ == "__main__":
    main()
