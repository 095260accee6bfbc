#!/usr/bin/env python3
"""Writes the pages of the batch benchmark: N pages of about 20 KB, the odd
ones in GBK (declared by <meta>), the even ones in UTF-8, page i holding
"价格：i元" once, and the list of their addresses.

Usage: make_site.py WWW_DIR BASE_URL N LIST_FILE
"""

import sys


def main():
    www, base, count, listing = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    filler = "<p>商品介绍 text filler 填充文字 %d</p>\n"
    with open(listing, "w") as urls:
        for i in range(1, count + 1):
            charset = "gbk" if i % 2 else "utf-8"
            rows = "".join(filler % k for k in range(330))
            html = ('<html><head><meta charset="%s"><title>p%d</title></head><body>\n%s'
                    "<b>价格：%d元</b>\n%s</body></html>\n") % (charset, i, rows[: len(rows) // 2], i,
                                                             rows[len(rows) // 2:])
            with open("%s/p%d.html" % (www, i), "wb") as out:
                out.write(html.encode(charset))
            urls.write("%s/p%d.html\n" % (base, i))


if __name__ == "__main__":
    main()
