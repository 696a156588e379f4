#!/usr/bin/env python3
"""Seeds the demo database "shop" on a MongoDB-compatible server with a small, deterministic
data set: customers, products, orders (nested documents, arrays, dates, ObjectIds) and
events whose later documents add and drop fields.

usage: seed.py HOST:PORT [--user U --password P --auth-db admin]
"""
import argparse
import datetime
import random

import pymongo
from bson import ObjectId

CITIES = ["Lisbon", "Oslo", "Tartu", "Ghent", "Lyon", "Porto", "Graz", "Turku", "Kraków", "Zürich"]
FIRST = ["Ana", "Bo", "Carl", "Dina", "Emil", "Fay", "Gus", "Hana", "Ivo", "June", "Kai", "Lea"]
LAST = ["Berg", "Costa", "Dahl", "Eng", "Falk", "Gil", "Holm", "Ilves", "Jansen", "Kask"]
CATEGORIES = ["tea", "coffee", "cups", "books", "garden"]


def make_customers(rng, count):
    base = datetime.datetime(2020, 1, 1, tzinfo=datetime.timezone.utc)
    for i in range(count):
        yield {
            "_id": ObjectId("64b000000000000000%06x" % i),
            "name": "%s %s" % (rng.choice(FIRST), rng.choice(LAST)),
            "email": "customer%04d@example.org" % i,
            "city": rng.choice(CITIES),
            "since": base + datetime.timedelta(days=rng.randint(0, 1500), seconds=rng.randint(0, 86399),
                                               milliseconds=rng.randint(0, 999)),
            "vip": rng.random() < 0.1,
            "address": {"street": "%d Long Street" % rng.randint(1, 300), "zip": "%05d" % rng.randint(1000, 99999)},
        }


def make_products(rng, count):
    for i in range(count):
        yield {
            "sku": "SKU-%04d" % i,
            "title": "%s item %d" % (rng.choice(CATEGORIES).title(), i),
            "category": rng.choice(CATEGORIES),
            "price": round(rng.uniform(1, 120), 2),
            "stock": rng.randint(0, 500),
            "tags": rng.sample(["new", "sale", "eco", "gift", "bulk"], rng.randint(0, 3)),
        }


def make_orders(rng, count, customers, products):
    base = datetime.datetime(2024, 1, 1, tzinfo=datetime.timezone.utc)
    for i in range(count):
        lines = []
        for _ in range(rng.randint(1, 4)):
            p = rng.choice(products)
            lines.append({"sku": p["sku"], "qty": rng.randint(1, 5), "price": p["price"]})
        yield {
            "number": 100000 + i,
            "customer": rng.choice(customers)["_id"],
            "placed": base + datetime.timedelta(minutes=rng.randint(0, 500000)),
            "total": round(sum(l["qty"] * l["price"] for l in lines), 2),
            "status": rng.choice(["new", "paid", "shipped", "returned"]),
            "lines": lines,
        }


def make_events(rng, count):
    for i in range(count):
        doc = {"seq": i, "kind": rng.choice(["view", "cart", "buy"])}
        if i % 3 == 0:
            doc["note"] = None
        if i >= count // 2:
            doc["score"] = rng.randint(1, 5)  # later documents add a field
        yield doc


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("address")
    ap.add_argument("--user")
    ap.add_argument("--password")
    ap.add_argument("--auth-db", default="admin")
    ap.add_argument("--orders", type=int, default=5000)
    args = ap.parse_args()
    kwargs = {}
    if args.user:
        kwargs = {"username": args.user, "password": args.password, "authSource": args.auth_db}
    client = pymongo.MongoClient("mongodb://%s/" % args.address, serverSelectionTimeoutMS=10000, **kwargs)
    db = client["shop"]
    rng = random.Random(20261212)
    customers = list(make_customers(rng, 300))
    products = list(make_products(rng, 60))
    orders = list(make_orders(rng, args.orders, customers, products))
    events = list(make_events(rng, 1000))
    for name, docs in (("customers", customers), ("products", products), ("orders", orders), ("events", events)):
        db.drop_collection(name)
        db[name].insert_many(docs)
        print("seeded shop.%s: %d documents" % (name, len(docs)))


if __name__ == "__main__":
    main()
